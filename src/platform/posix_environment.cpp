// The system's environment on POSIX systems: names are converted between
// the program's 8-bit text and the system's UTF-8 here and nowhere else.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>

#include "base/cp1252.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/environment.h"
#include "platform/os_error.h"

namespace platform {
namespace {

std::string Native(const std::string& name) { return base::Cp1252ToUtf8(name); }

// Share modes between processes: whole-file advisory locks, which live
// apart from the byte-range locks.
bool TakeShareMode(int fd, bool exclusive) {
    return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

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

bool WriteWhole(int fd, const void* content, std::size_t size) {
    const std::int64_t done = TransferAll(static_cast<const char*>(content), size, 0,
                                          [fd](const char* at, std::size_t n, off_t from) { return ::pwrite(fd, at, n, from); });
    if (done < 0) return false;
    if (static_cast<std::size_t>(done) == size) return true;
    errno = ENOSPC;
    return false;
}

// Open-file-description locks: they belong to one open of the file, so two
// opens conflict even inside one process, as Windows handle locks do.
bool SetRangeLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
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

class PosixFile final : public File {
public:
    PosixFile(int fd, bool readOnly) : fd_(fd), readOnly_(readOnly) {}
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    bool ReadOnly() const override { return readOnly_; }

    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        const std::int64_t done = TransferAll(static_cast<char*>(buffer), count, offset,
                                              [this](char* at, std::size_t n, off_t from) { return ::pread(fd_, at, n, from); });
        if (done < 0) SetLastError(WindowsFileError(errno));
        return done;
    }

    std::int64_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) const override {
        const std::int64_t done =
            TransferAll(static_cast<const char*>(buffer), count, offset,
                        [this](const char* at, std::size_t n, off_t from) { return ::pwrite(fd_, at, n, from); });
        if (done < 0) SetLastError(WindowsFileError(errno));
        return done;
    }

    std::int64_t Size() const override {
        struct stat st;
        if (::fstat(fd_, &st) == 0) return st.st_size;
        SetLastError(WindowsFileError(errno));
        return -1;
    }

    bool SetSize(std::uint64_t size) const override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
        SetLastError(WindowsFileError(errno));
        return false;
    }

    bool Flush() const override {
        if (::fdatasync(fd_) == 0) return true;
        SetLastError(WindowsFileError(errno));
        return false;
    }

    bool TryLockRange(std::uint64_t offset, std::uint64_t length) const override {
        // A write lock needs a file opened for writing; a read-only open takes
        // a shared lock, which still keeps writers' whole-region locks out.
        if (SetRangeLock(fd_, readOnly_ ? F_RDLCK : F_WRLCK, offset, length)) return true;
        SetLastError(WindowsFileError(errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno));
        return false;
    }

    bool UnlockRange(std::uint64_t offset, std::uint64_t length) const override {
        if (SetRangeLock(fd_, F_UNLCK, offset, length)) return true;
        SetLastError(WindowsFileError(errno));
        return false;
    }

private:
    int fd_;
    bool readOnly_;
};

bool NativeExists(const std::string& nativePath) {
    struct stat st;
    return ::stat(nativePath.c_str(), &st) == 0;
}

// Finds an entry of directory dir (native) matching name (8-bit) ignoring case.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!d) return false;
    while (dirent* e = ::readdir(d.get())) {
        const std::string entry = base::Utf8ToCp1252(e->d_name);
        if (base::SameText(entry, name)) {
            found = e->d_name;
            return true;
        }
    }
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

class PosixEnvironment final : public Environment {
public:
    std::uint32_t Open(const std::string& name, bool wantWrite, bool exclusive, std::unique_ptr<File>& file) override {
        file.reset();
        const std::string native = Native(ResolveName(name));
        struct stat st;
        if (::stat(native.c_str(), &st) != 0) return Failed(WindowsFileError(errno));
        if (S_ISDIR(st.st_mode)) return Failed(ERROR_ACCESS_DENIED);
        const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
        int fd = -1;
        bool readOnly = false;
        if (wantWrite && writable) fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return Failed(WindowsFileError(errno));
            readOnly = true;
        }
        if (!TakeShareMode(fd, exclusive)) {
            ::close(fd);
            return Failed(ERROR_SHARING_VIOLATION);
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        file = std::make_unique<PosixFile>(fd, readOnly);
        return Failed(0);
    }

    std::uint32_t Create(const std::string& name, bool failIfExists, std::unique_ptr<File>& file) override {
        file.reset();
        const std::string native = Native(ResolveNameForCreate(name));
        const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
        if (fd < 0) return Failed(WindowsFileError(errno));
        // Emptied only once nobody else has the file open.
        if (!TakeShareMode(fd, true)) {
            ::close(fd);
            return Failed(ERROR_SHARING_VIOLATION);
        }
        // Only plain files are emptied; a device stays what it is.
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
            const std::uint32_t error = WindowsFileError(errno);
            ::close(fd);
            return Failed(error);
        }
        file = std::make_unique<PosixFile>(fd, false);
        return Failed(0);
    }

    std::uint32_t CreateWithContent(const std::string& name, const void* content, std::size_t size) override {
        static std::atomic<unsigned> serial{0};
        const std::string native = Native(ResolveNameForCreate(name));
        const std::size_t slash = native.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
        // Written under a hidden name of this process and call beside the
        // file and linked into place, so that the link stays on one file
        // system; a leftover of a crashed process with the same number is
        // skipped.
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
            if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) error = CreateInPlace(native, content, size);
        }
        ::unlink(temporary.c_str());
        if (error == EEXIST) return ERROR_ALREADY_EXISTS;
        return error == 0 ? 0 : WindowsFileError(error);
    }

    std::uint32_t Rename(const std::string& from, const std::string& to) override {
        if (::rename(Native(ResolveName(from)).c_str(), Native(ResolveNameForCreate(to)).c_str()) == 0) return 0;
        return static_cast<std::uint32_t>(WindowsErrorForPath(errno, from));
    }

    bool Remove(const std::string& name) override { return ::unlink(Native(ResolveName(name)).c_str()) == 0; }

    bool FileExists(const std::string& name) override {
        struct stat st;
        return ::stat(Native(ResolveName(name)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    bool DirectoryExists(const std::string& name) override {
        struct stat st;
        return ::stat(Native(ResolveName(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool MakeDirectories(const std::string& name) override {
        const std::string dir = base::ExcludeTrailingPathDelimiter(name);
        if (dir.empty() || DirectoryExists(dir)) return true;
        const std::string parent = base::ExtractFilePath(dir);
        if (!parent.empty() && parent != dir && !MakeDirectories(parent)) return false;
        return ::mkdir(Native(ResolveNameForCreate(dir)).c_str(), 0777) == 0 || errno == EEXIST;
    }

    std::vector<std::string> ListFiles(const std::string& directory) override {
        std::vector<std::string> names;
        const std::string native = Native(directory.empty() ? "." : ResolveName(directory));
        std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(native.c_str()), ::closedir);
        if (!d) return names;
        while (dirent* e = ::readdir(d.get())) {
            if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
            names.push_back(base::Utf8ToCp1252(e->d_name));
        }
        return names;
    }

    std::string ResolveName(const std::string& path) override {
        if (path.empty() || NativeExists(Native(path))) return path;
        // Walk the components; keep the exact spelling where it exists.
        std::string resolved;
        std::size_t i = 0;
        if (path[0] == base::PathDelim) {
            resolved = "/";
            i = 1;
        }
        while (i <= path.size()) {
            std::size_t j = path.find(base::PathDelim, i);
            if (j == std::string::npos) j = path.size();
            const std::string component = path.substr(i, j - i);
            if (!component.empty()) {
                std::string candidate = resolved + Native(component);
                if (!NativeExists(candidate)) {
                    std::string found;
                    if (component == "." || component == ".." || !FindIgnoringCase(resolved, component, found))
                        return path;
                    candidate = resolved + found;
                }
                resolved = candidate;
                if (j < path.size()) resolved += '/';
            }
            i = j + 1;
        }
        return base::Utf8ToCp1252(resolved);
    }

    std::string FullPath(const std::string& path) override {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(std::filesystem::path(Native(path)), ec);
        return ec ? path : base::Utf8ToCp1252(absolute.lexically_normal().string());
    }

    base::TDateTime NowUtc() override { return base::NowUtc(); }

    base::TDateTime NowLocal() override {
        std::timespec now{};
        std::tm local{};
        if (std::timespec_get(&now, TIME_UTC) != TIME_UTC || !::localtime_r(&now.tv_sec, &local)) return base::NowUtc();
        const auto date = base::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        // A leap second (60) is shown as the last second of its minute.
        const auto time = base::TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                                              static_cast<int>(now.tv_nsec / 1000000));
        if (!date || !time) return base::NowUtc();
        return *date + *time;
    }

    std::optional<std::int64_t> UtcOffsetSeconds() override {
        // The zone is read again on every call, so that a changed zone is
        // seen without restarting.
        ::tzset();
        const std::time_t now = std::time(nullptr);
        std::tm local{}, utc{};
        if (!::localtime_r(&now, &local) || !::gmtime_r(&now, &utc)) return std::nullopt;
        return CalendarSeconds(local) - CalendarSeconds(utc);
    }

private:
    static std::uint32_t Failed(std::uint32_t error) { return File::SetLastError(error); }

    // Seconds of a calendar value counted from 1970, whatever its zone.
    static std::int64_t CalendarSeconds(const std::tm& t) {
        const auto date = base::TryEncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        const double days = date ? *date : 0.0;
        return static_cast<std::int64_t>(days) * 86400LL + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
    }
};

}  // namespace

Environment& SystemEnvironment() {
    // Lives as long as the process: objects destroyed at exit still close
    // their files through it.
    static PosixEnvironment* const environment = new PosixEnvironment;
    return *environment;
}

}  // namespace platform
