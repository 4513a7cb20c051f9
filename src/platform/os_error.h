// The operating system's error numbers as Windows numbers them, so that
// messages built from them read as they do on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Windows error numbers the stand-ins hand out.
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
inline constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr int ERROR_ACCESS_DENIED = 5;
inline constexpr int ERROR_INVALID_HANDLE = 6;
inline constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr int ERROR_INVALID_DRIVE = 15;
inline constexpr int ERROR_NOT_SAME_DEVICE = 17;
inline constexpr int ERROR_WRITE_PROTECT = 19;
inline constexpr int ERROR_SHARING_VIOLATION = 32;
inline constexpr int ERROR_LOCK_VIOLATION = 33;
inline constexpr int ERROR_HANDLE_DISK_FULL = 39;
inline constexpr int ERROR_NOT_SUPPORTED = 50;
inline constexpr int ERROR_FILE_EXISTS = 80;
inline constexpr int ERROR_INVALID_PARAMETER = 87;
inline constexpr int ERROR_BROKEN_PIPE = 109;
inline constexpr int ERROR_DISK_FULL = 112;
inline constexpr int ERROR_INVALID_NAME = 123;
inline constexpr int ERROR_DIR_NOT_EMPTY = 145;
inline constexpr int ERROR_NOT_LOCKED = 158;
inline constexpr int ERROR_BUSY = 170;
inline constexpr int ERROR_ALREADY_EXISTS = 183;
inline constexpr int ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr int ERROR_DIRECTORY = 267;
inline constexpr int ERROR_IO_DEVICE = 1117;
inline constexpr int ERROR_CANT_RESOLVE_FILENAME = 1921;

// Maps an errno value to the Windows error number for the same cause.
// ENOENT becomes "file not found"; use WindowsErrorForPath where the
// missing part may be a directory of the path. Unknown values map to
// ERROR_IO_DEVICE, never to 0.
int WindowsErrorFromErrno(int errnoValue);

// As WindowsErrorFromErrno, for a failure on the named file (8-bit path):
// a missing directory on the way to it is "path not found", as Windows
// reports it, and only a missing last component "file not found".
int WindowsErrorForPath(int errnoValue, const std::string& path);

// The system's text for a Windows error number, as it is shown after the
// run-time's own words ("The system cannot find the file specified"),
// without a closing full stop.
std::string SystemErrorMessage(int windowsError);

// The Windows error number for an errno value of a file operation: the
// general mapping, except that a share-mode conflict is the sharing
// violation and a read-only file system denies access, as Windows reports
// them for files opened for reading and writing.
std::uint32_t WindowsFileError(int errnoValue);

}  // namespace platform
