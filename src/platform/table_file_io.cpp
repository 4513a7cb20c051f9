#include "platform/table_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "base/cp1252.h"

namespace platform {

std::uint32_t WindowsFileError(int e) {
    if (e == EWOULDBLOCK) return ERROR_SHARING_VIOLATION;
    if (e == EROFS) return ERROR_ACCESS_DENIED;
    return static_cast<std::uint32_t>(WindowsErrorFromErrno(e));
}

// One shared handle serves the sessions of several threads, so the error of
// a failed operation is kept per thread, as Windows keeps its last error.
std::uint32_t& TableFile::ThreadLastError() {
    thread_local std::uint32_t error = 0;
    return error;
}

std::uint32_t TableFile::LastError() const { return ThreadLastError(); }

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
    if (::stat(native.c_str(), &st) != 0) return ThreadLastError() = WindowsFileError(errno);
    if (S_ISDIR(st.st_mode)) return ThreadLastError() = ERROR_ACCESS_DENIED;
    const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    int fd = -1;
    if (wantWrite && writable) fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return ThreadLastError() = WindowsFileError(errno);
        readOnly_ = true;
    }
    if (!TakeShareMode(fd, exclusive)) {
        ::close(fd);
        readOnly_ = false;
        return ThreadLastError() = ERROR_SHARING_VIOLATION;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    return ThreadLastError() = 0;
}

std::uint32_t TableFile::Create(const std::string& name, bool failIfExists) {
    Close();
    const std::string native = base::Cp1252ToUtf8(name);
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
    if (fd < 0) return ThreadLastError() = WindowsFileError(errno);
    // Emptied only once nobody else has the file open.
    if (!TakeShareMode(fd, true)) {
        ::close(fd);
        return ThreadLastError() = ERROR_SHARING_VIOLATION;
    }
    if (::ftruncate(fd, 0) != 0) {
        const std::uint32_t error = WindowsFileError(errno);
        ::close(fd);
        return ThreadLastError() = error;
    }
    fd_ = fd;
    return ThreadLastError() = 0;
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
    if (done < 0) ThreadLastError() = WindowsFileError(errno);
    return done;
}

std::int64_t TableFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) const {
    const std::int64_t done =
        TransferAll(static_cast<const char*>(buffer), count, offset,
                    [this](const char* at, std::size_t n, off_t from) { return ::pwrite(fd_, at, n, from); });
    if (done < 0) ThreadLastError() = WindowsFileError(errno);
    return done;
}

std::int64_t TableFile::Size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        ThreadLastError() = WindowsFileError(errno);
        return -1;
    }
    return st.st_size;
}

bool TableFile::SetSize(std::uint64_t size) const {
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
    ThreadLastError() = WindowsFileError(errno);
    return false;
}

bool TableFile::Flush() const {
    if (::fdatasync(fd_) == 0) return true;
    ThreadLastError() = WindowsFileError(errno);
    return false;
}

namespace {

bool WriteWhole(int fd, const void* content, std::size_t size) {
    const std::int64_t done = TransferAll(static_cast<const char*>(content), size, 0,
                                          [fd](const char* at, std::size_t n, off_t from) { return ::pwrite(fd, at, n, from); });
    if (done < 0) return false;
    if (static_cast<std::size_t>(done) == size) return true;
    errno = ENOSPC;
    return false;
}

// The errno of a new file written in place (nothing is left when writing
// fails). The file is held exclusively while it is written; when someone
// opened it first, it is left to them, short, as they find it.
int CreateInPlace(const std::string& native, const void* content, std::size_t size) {
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    if (!TakeShareMode(fd, true)) {
        ::close(fd);
        return 0;
    }
    int error = WriteWhole(fd, content, size) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(native.c_str());
    return error;
}

}  // namespace

std::uint32_t CreateFileWithContent(const std::string& name, const void* content, std::size_t size) {
    static std::atomic<unsigned> serial{0};
    const std::string native = base::Cp1252ToUtf8(name);
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
    // A hidden name of this process and call beside the file, so that the
    // link stays on one file system; a leftover of a crashed process with
    // the same number is skipped.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return WindowsFileError(errno);
    }
    if (fd < 0) return ERROR_ALREADY_EXISTS;
    int error = WriteWhole(fd, content, size) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::link(temporary.c_str(), native.c_str()) != 0) {
        error = errno;
        // A file system without hard links: written in place, where a
        // reader may still find it short for a moment.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
            error = CreateInPlace(native, content, size);
    }
    ::unlink(temporary.c_str());
    if (error == EEXIST) return ERROR_ALREADY_EXISTS;
    return error == 0 ? 0 : WindowsFileError(error);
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
