#include "platform/native_path.h"

#include "base/cp1252.h"

namespace platform {

std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(base::Cp1252ToUtf8(path)); }

std::string ProgramPath(const std::filesystem::path& path) { return base::Utf8ToCp1252(path.string()); }

}  // namespace platform
