/*
 * Turns the system's errno values into Windows error numbers, and those numbers into message text.
 * WindowsErrorFromErrno is the common table. WindowsErrorForPath and WindowsFileError each settle
 * a few cases themselves and pass the rest to that table. SystemErrorMessage has text for every
 * number these three return, so a caller can go from errno to number to words.
 */
#include "platform/os_error.h"

#include <cerrno>

#include "base/paths.h"
#include "platform/file_names.h"

namespace platform {

int WindowsErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    // A directory opened as a file is refused access rather than reported missing.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENODEV:
    case ENXIO: return ERROR_INVALID_DRIVE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // Where EWOULDBLOCK has the same value as EAGAIN, WindowsFileError catches it first, so file
    // operations see a sharing violation and only other callers get this lock violation.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ENOSPC:
#ifdef EDQUOT
    // Not every system defines EDQUOT. Where it exists, an exceeded quota reads as a full disk,
    // the same as ENOSPC.
    case EDQUOT:
#endif
        return ERROR_DISK_FULL;
    // EFBIG, a file grown past its limit, gets its own number, apart from the full disk of ENOSPC.
    case EFBIG: return ERROR_HANDLE_DISK_FULL;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EILSEQ: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_IO_DEVICE;
    }
}

std::string SystemErrorMessage(int windowsError) {
    switch (windowsError) {
    case 0: return "The operation completed successfully";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file";
    case ERROR_ACCESS_DENIED: return "Access is denied";
    case ERROR_INVALID_HANDLE: return "The handle is invalid";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory resources are available to process this command";
    case ERROR_INVALID_DRIVE: return "The system cannot find the drive specified";
    case ERROR_NOT_SAME_DEVICE: return "The system cannot move the file to a different disk drive";
    case ERROR_WRITE_PROTECT: return "The media is write protected";
    case ERROR_SHARING_VIOLATION:
        return "The process cannot access the file because it is being used by another process";
    case ERROR_LOCK_VIOLATION:
        return "The process cannot access the file because another process has locked a portion of the file";
    case ERROR_HANDLE_DISK_FULL: return "The disk is full";
    case ERROR_NOT_SUPPORTED: return "The request is not supported";
    case ERROR_FILE_EXISTS: return "The file exists";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect";
    case ERROR_BROKEN_PIPE: return "The pipe has been ended";
    case ERROR_DISK_FULL: return "There is not enough space on the disk";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty";
    case ERROR_NOT_LOCKED: return "The segment is already unlocked";
    case ERROR_BUSY: return "The requested resource is in use";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists";
    case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long";
    case ERROR_DIRECTORY: return "The directory name is invalid";
    case ERROR_IO_DEVICE: return "The request could not be performed because of an I/O device error";
    case ERROR_CANT_RESOLVE_FILENAME: return "The name of the file cannot be resolved by the system";
    // A number without text of its own is still named, so 1234 gives "System error 1234".
    default: return "System error " + std::to_string(windowsError);
    }
}

int WindowsErrorForPath(int errnoValue, const std::string& path) {
    if (errnoValue != ENOENT) return WindowsErrorFromErrno(errnoValue);
    const std::string directory = base::ExtractFilePath(path);
    // Suppose "data/x.db" fails with ENOENT. If "data/" is missing the result is
    // ERROR_PATH_NOT_FOUND (3); if it exists, ERROR_FILE_NOT_FOUND (2). A bare name has an empty
    // directory, so it is always file not found.
    if (!directory.empty() && !DirectoryExists(directory)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

std::uint32_t WindowsFileError(int e) {
    // Checked before the table, so a refused non-blocking lock or share mode reads as a sharing
    // violation.
    if (e == EWOULDBLOCK) return ERROR_SHARING_VIOLATION;
    // Takes the place of the table's ERROR_WRITE_PROTECT for file operations.
    if (e == EROFS) return ERROR_ACCESS_DENIED;
    return static_cast<std::uint32_t>(WindowsErrorFromErrno(e));
}

}  // namespace platform
