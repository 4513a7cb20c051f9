// File names on Windows: the file system itself ignores letter case, so a
// name stands as it is given.
#include "platform/file_names.h"

#include <windows.h>
// The system names its own function so; ours is the one declared above.
#undef DeleteFile

#include "base/paths.h"

namespace platform {

namespace {

DWORD Attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

}  // namespace

std::string ResolveFileName(const std::string& path) { return path; }

std::string ResolveNameForCreate(const std::string& path) { return path; }

bool FileExists(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& path) {
    const std::string dir = base::ExcludeTrailingPathDelimiter(path);
    if (dir.empty() || DirectoryExists(dir)) return true;
    const std::string parent = base::ExcludeTrailingPathDelimiter(base::ExtractFilePath(dir));
    // A drive ("C:") or the root ends the climb.
    if (!parent.empty() && parent != dir && parent.back() != ':' && !ForceDirectories(parent)) return false;
    return ::CreateDirectoryA(dir.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool DeleteFile(const std::string& path) { return ::DeleteFileA(path.c_str()); }

}  // namespace platform
