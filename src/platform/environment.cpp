#include "platform/environment.h"

#include "base/paths.h"
#include "platform/os_error.h"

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

std::uint32_t Environment::ReadWholeFile(const std::string& name, std::string& content) {
    content.clear();
    std::unique_ptr<File> file;
    if (const std::uint32_t error = Open(name, false, false, file)) return error;
    const std::int64_t size = file->Size();
    if (size < 0) return File::LastError();
    content.resize(static_cast<std::size_t>(size));
    const std::int64_t done = file->ReadAt(0, content.data(), content.size());
    if (done < 0) return File::LastError();
    content.resize(static_cast<std::size_t>(done));
    return 0;
}

std::uint32_t Environment::WriteWholeFile(const std::string& name, const std::string& content) {
    std::unique_ptr<File> file;
    if (const std::uint32_t error = Create(name, false, file)) return error;
    const std::int64_t done = file->WriteAt(0, content.data(), content.size());
    if (done < 0) return File::LastError();
    return static_cast<std::size_t>(done) == content.size() ? 0 : static_cast<std::uint32_t>(ERROR_DISK_FULL);
}

}  // namespace platform
