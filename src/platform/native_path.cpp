#include "platform/native_path.h"

#include "base/cp1252.h"

namespace platform {

// Through UTF-8 on every system: a path made from char8_t text is converted
// to the system's own form (UTF-8 bytes on POSIX, UTF-16 on Windows), where
// a plain std::string would be taken in the ANSI code page on Windows.
std::filesystem::path NativePath(const std::string& path) {
    const std::string utf8 = base::Cp1252ToUtf8(path);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ProgramPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return base::Utf8ToCp1252(std::string(utf8.begin(), utf8.end()));
}

}  // namespace platform
