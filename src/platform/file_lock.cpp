#include "platform/file_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/table_file_io.h"

namespace platform {
namespace {

// Open-file-description locks: they belong to one open of the file, so two
// opens conflict even inside one process, as Windows handle locks do.
bool SetLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

bool TableFile::TryLockRange(std::uint64_t offset, std::uint64_t length) const {
    if (fd_ < 0) return false;
    // A write lock needs a file opened for writing; a read-only open takes a
    // shared lock, which still keeps writers' whole-region locks out.
    if (SetLock(fd_, readOnly_ ? F_RDLCK : F_WRLCK, offset, length)) return true;
    ThreadLastError() = WindowsFileError(errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno);
    return false;
}

bool TableFile::UnlockRange(std::uint64_t offset, std::uint64_t length) const {
    if (fd_ < 0) return false;
    if (SetLock(fd_, F_UNLCK, offset, length)) return true;
    ThreadLastError() = WindowsFileError(errno);
    return false;
}

}  // namespace platform
