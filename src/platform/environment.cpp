#include "platform/environment.h"

#include "base/paths.h"

namespace platform {
namespace {

// One handle serves the sessions of several threads, so the error of a
// failed operation is kept per thread.
std::uint32_t& ThreadLastError() {
    thread_local std::uint32_t error = 0;
    return error;
}

}  // namespace

std::uint32_t File::LastError() { return ThreadLastError(); }

std::uint32_t File::SetLastError(std::uint32_t error) { return ThreadLastError() = error; }

std::string Environment::ResolveNameForCreate(const std::string& path) {
    const std::string existing = ResolveName(path);
    if (existing != path) return existing;
    const std::string directory = base::ExtractFilePath(path);
    if (directory.empty()) return path;
    return ResolveName(directory) + base::ExtractFileName(path);
}

}  // namespace platform
