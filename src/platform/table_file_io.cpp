#include "platform/table_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/cp1252.h"

namespace platform {

std::uint32_t WindowsFileError(int e) {
    if (e == EWOULDBLOCK) return ERROR_SHARING_VIOLATION;
    if (e == EROFS) return ERROR_ACCESS_DENIED;
    return static_cast<std::uint32_t>(WindowsErrorFromErrno(e));
}

TableFile::~TableFile() { Close(); }

void TableFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    readOnly_ = false;
}

namespace {

// Share modes between processes: whole-file advisory locks, which live
// apart from the byte-range locks.
bool TakeShareMode(int fd, bool exclusive) {
    return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

}  // namespace

std::uint32_t TableFile::Open(const std::string& name, bool wantWrite, bool exclusive) {
    Close();
    const std::string native = base::Cp1252ToUtf8(name);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return lastError_ = WindowsFileError(errno);
    if (S_ISDIR(st.st_mode)) return lastError_ = ERROR_ACCESS_DENIED;
    const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    int fd = -1;
    if (wantWrite && writable) fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return lastError_ = WindowsFileError(errno);
        readOnly_ = true;
    }
    if (!TakeShareMode(fd, exclusive)) {
        ::close(fd);
        readOnly_ = false;
        return lastError_ = ERROR_SHARING_VIOLATION;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    return lastError_ = 0;
}

std::uint32_t TableFile::Create(const std::string& name, bool failIfExists) {
    Close();
    const std::string native = base::Cp1252ToUtf8(name);
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
    if (fd < 0) return lastError_ = WindowsFileError(errno);
    // Emptied only once nobody else has the file open.
    if (!TakeShareMode(fd, true)) {
        ::close(fd);
        return lastError_ = ERROR_SHARING_VIOLATION;
    }
    if (::ftruncate(fd, 0) != 0) {
        const std::uint32_t error = WindowsFileError(errno);
        ::close(fd);
        return lastError_ = error;
    }
    fd_ = fd;
    return lastError_ = 0;
}

namespace {

// Repeats a positioned transfer (pread or pwrite) until count bytes moved,
// the file ended, or it failed; returns the bytes moved or -1 with errno set.
template <typename Buffer, typename Transfer>
std::int64_t TransferAll(Buffer* buffer, std::size_t count, std::uint64_t offset, Transfer transfer) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = transfer(buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace

std::int64_t TableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    const std::int64_t done = TransferAll(static_cast<char*>(buffer), count, offset,
                                          [this](char* at, std::size_t n, off_t from) { return ::pread(fd_, at, n, from); });
    if (done < 0) lastError_ = WindowsFileError(errno);
    return done;
}

std::int64_t TableFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) const {
    const std::int64_t done =
        TransferAll(static_cast<const char*>(buffer), count, offset,
                    [this](const char* at, std::size_t n, off_t from) { return ::pwrite(fd_, at, n, from); });
    if (done < 0) lastError_ = WindowsFileError(errno);
    return done;
}

std::int64_t TableFile::Size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        lastError_ = WindowsFileError(errno);
        return -1;
    }
    return st.st_size;
}

bool TableFile::SetSize(std::uint64_t size) const {
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
    lastError_ = WindowsFileError(errno);
    return false;
}

bool TableFile::Flush() const {
    if (::fdatasync(fd_) == 0) return true;
    lastError_ = WindowsFileError(errno);
    return false;
}

std::vector<std::string> ListDirectoryFiles(const std::string& directory) {
    std::vector<std::string> names;
    const std::string native = base::Cp1252ToUtf8(directory.empty() ? "." : directory);
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(native.c_str()), ::closedir);
    if (!d) return names;
    while (dirent* e = ::readdir(d.get())) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
        names.push_back(base::Utf8ToCp1252(e->d_name));
    }
    return names;
}

}  // namespace platform
