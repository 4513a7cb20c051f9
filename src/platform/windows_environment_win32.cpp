// The system's environment on Windows: the file functions with share modes
// and byte-range locks (CreateFileA, LockFileEx), the clock and the time
// zone. The file system itself ignores letter case, so names stand as given.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "base/paths.h"
#include "platform/environment.h"
#include "platform/os_error.h"

// After our own names of the Windows error numbers, which it defines again.
#include <windows.h>

namespace platform {
namespace {

// Splits a 64-bit offset into the two 32-bit halves OVERLAPPED carries; for example 0x100000005
// gives Offset 5 and OffsetHigh 1. Every other field stays zero.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

// The thread's last Windows error as the unsigned code the File interface passes around.
std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(::GetLastError()); }

// Owns one handle, closed when the object is destroyed, and records whether it was opened without
// write access; every transfer passes its own offset in an OVERLAPPED rather than moving a shared
// file pointer.
class WindowsFile final : public File {
public:
    WindowsFile(HANDLE handle, bool readOnly) : handle_(handle), readOnly_(readOnly) {}
    ~WindowsFile() override { ::CloseHandle(handle_); }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    bool ReadOnly() const override { return readOnly_; }

    // Positioned transfers: each call carries its own offset, so threads
    // sharing the handle do not disturb each other.
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        std::size_t done = 0;
        while (done < count) {
            OVERLAPPED o = At(offset + done);
            DWORD n = 0;
            // Each call moves at most 1 GiB so the count fits a DWORD; a 3 GiB request takes three
            // passes, each at the offset just past the bytes already done.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
            if (!::ReadFile(handle_, static_cast<char*>(buffer) + done, chunk, &n, &o)) {
                // A positioned read past the end reports ERROR_HANDLE_EOF; that ends the loop with
                // the bytes read so far instead of failing.
                if (::GetLastError() == ERROR_HANDLE_EOF) break;
                SetLastError(LastSystemError());
                return -1;
            }
            // A zero-byte read also stops the loop, so the result can be below count and callers
            // must compare it.
            if (n == 0) break;
            done += n;
        }
        return static_cast<std::int64_t>(done);
    }

    std::int64_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) const override {
        std::size_t done = 0;
        while (done < count) {
            OVERLAPPED o = At(offset + done);
            DWORD n = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
            if (!::WriteFile(handle_, static_cast<const char*>(buffer) + done, chunk, &n, &o)) {
                SetLastError(LastSystemError());
                return -1;
            }
            // A write that places nothing stops the loop rather than spinning; the caller gets a
            // short count, which TextFileWriter::WriteLine and CreateWithContent turn into a
            // disk-full error.
            if (n == 0) break;
            done += n;
        }
        return static_cast<std::int64_t>(done);
    }

    std::int64_t Size() const override {
        LARGE_INTEGER size;
        // As in every member here, a failure stores the system code and returns -1 or false, so
        // the caller reads the cause from File::LastError.
        if (::GetFileSizeEx(handle_, &size)) return size.QuadPart;
        SetLastError(LastSystemError());
        return -1;
    }

    bool SetSize(std::uint64_t size) const override {
        FILE_END_OF_FILE_INFO info{};
        info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        // Moving the end of file to size either cuts the file or lengthens it.
        if (::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &info, sizeof info)) return true;
        SetLastError(LastSystemError());
        return false;
    }

    bool Flush() const override {
        if (::FlushFileBuffers(handle_)) return true;
        SetLastError(LastSystemError());
        return false;
    }

    bool TryLockRange(std::uint64_t offset, std::uint64_t length) const override {
        OVERLAPPED o = At(offset);
        // LOCKFILE_FAIL_IMMEDIATELY makes a range already held fail at once instead of waiting;
        // the 64-bit length is split into halves like the offset.
        if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32), &o))
            return true;
        // A range another open holds is reported as the sharing violation
        // the table layer expects of every environment.
        const std::uint32_t error = LastSystemError();
        SetLastError(error == ERROR_LOCK_VIOLATION ? ERROR_SHARING_VIOLATION : error);
        return false;
    }

    bool UnlockRange(std::uint64_t offset, std::uint64_t length) const override {
        OVERLAPPED o = At(offset);
        // The offset and length must match those of the lock being released.
        if (::UnlockFileEx(handle_, 0, static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32), &o))
            return true;
        SetLastError(LastSystemError());
        return false;
    }

private:
    HANDLE handle_;
    bool readOnly_;
};

// Gives INVALID_FILE_ATTRIBUTES when the name cannot be looked up, with the cause left for
// GetLastError.
DWORD Attributes(const std::string& name) { return ::GetFileAttributesA(name.c_str()); }

class WindowsEnvironment final : public Environment {
public:
    // Opens an existing file read-write when asked and the read-only attribute is clear, otherwise
    // read only, and records which in the File so TextFileWriter can refuse to replace it.
    // exclusive shares nothing with other opens; otherwise readers and writers may share.
    std::uint32_t Open(const std::string& name, bool wantWrite, bool exclusive, std::unique_ptr<File>& file) override {
        file.reset();
        const DWORD attributes = Attributes(name);
        if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(LastSystemError());
        // A directory is refused as access denied, the same code TextFileWriter raises for one.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Failed(ERROR_ACCESS_DENIED);
        const DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
        HANDLE h = INVALID_HANDLE_VALUE;
        bool readOnly = false;
        if (wantWrite && !(attributes & FILE_ATTRIBUTE_READONLY)) {
            h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            // Only an access-denied write open falls back to reading; any other failure, such as a
            // sharing violation, is returned at once. A file whose permissions forbid writing thus
            // opens read only and the call succeeds.
            if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ACCESS_DENIED) return Failed(LastSystemError());
        }
        if (h == INVALID_HANDLE_VALUE) {
            h = ::CreateFileA(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return Failed(LastSystemError());
            readOnly = true;
        }
        file = std::make_unique<WindowsFile>(h, readOnly);
        // Success also goes through Failed, recording 0 as the last code.
        return Failed(0);
    }

    // The new handle shares nothing with other opens; failIfExists selects CREATE_NEW, and its
    // ERROR_FILE_EXISTS is reported as ERROR_ALREADY_EXISTS so callers test a single code for an
    // existing file.
    std::uint32_t Create(const std::string& name, bool failIfExists, std::unique_ptr<File>& file) override {
        file.reset();
        const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       failIfExists ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const std::uint32_t error = LastSystemError();
            return Failed(error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error);
        }
        file = std::make_unique<WindowsFile>(h, false);
        return Failed(0);
    }

    std::uint32_t CreateWithContent(const std::string& name, const void* content, std::size_t size) override {
        // Written under a hidden name beside the file and moved into place
        // without replacing, so that nobody finds it empty or half written.
        static std::atomic<unsigned> serial{0};
        // The hidden name is the file name behind a dot, then the process id and a per-process
        // serial, in the same folder; in process 42 with serial 7, T.DAT is written as
        // .T.DAT.42.7.
        const std::string folder = base::ExtractFilePath(name);
        const std::string file = base::ExtractFileName(name);
        std::string temporary;
        HANDLE h = INVALID_HANDLE_VALUE;
        // Up to 100 names are tried; only ERROR_FILE_EXISTS moves on to the next serial, any other
        // error returns at once, and 100 collisions give ERROR_ALREADY_EXISTS.
        for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
            temporary = folder + "." + file + "." + std::to_string(::GetCurrentProcessId()) + "." +
                        std::to_string(serial++);
            h = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return LastSystemError();
        }
        if (h == INVALID_HANDLE_VALUE) return ERROR_ALREADY_EXISTS;
        std::uint32_t error = 0;
        {
            // The block ends the writer, closing its handle, before the file is moved.
            WindowsFile writer(h, false);
            const std::int64_t n = writer.WriteAt(0, content, size);
            if (n < 0) error = File::LastError();
            else if (static_cast<std::size_t>(n) != size) error = ERROR_DISK_FULL;
        }
        // Flag 0 means no replacing: if the name appeared meanwhile the move fails, reported as
        // ERROR_ALREADY_EXISTS, and the existing file is left as it was.
        if (error == 0 && !::MoveFileExA(temporary.c_str(), name.c_str(), 0)) {
            error = LastSystemError();
            if (error == ERROR_FILE_EXISTS) error = ERROR_ALREADY_EXISTS;
        }
        // Any failure after the hidden file was created deletes it, so nothing is left behind
        // under that name.
        if (error != 0) ::DeleteFileA(temporary.c_str());
        return error;
    }

    // Replaces an existing target; TextFileWriter::Close relies on this to put its ".tmp" file in
    // place.
    std::uint32_t Rename(const std::string& from, const std::string& to) override {
        return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : LastSystemError();
    }

    bool Remove(const std::string& name) override { return ::DeleteFileA(name.c_str()) != 0; }

    bool FileExists(const std::string& name) override {
        const DWORD a = Attributes(name);
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool DirectoryExists(const std::string& name) override {
        const DWORD a = Attributes(name);
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Creates each missing parent before the directory itself by climbing towards the root. For
    // "C:\a\b\" with only C:\a present, the name becomes "C:\a\b", the parent "C:\a" exists so the
    // climb returns true, and then b is created.
    bool MakeDirectories(const std::string& name) override {
        const std::string dir = base::ExcludeTrailingPathDelimiter(name);
        if (dir.empty() || DirectoryExists(dir)) return true;
        const std::string parent = base::ExcludeTrailingPathDelimiter(base::ExtractFilePath(dir));
        // A drive ("C:") ends the climb.
        if (!parent.empty() && parent != dir && parent.back() != ':' && !MakeDirectories(parent)) return false;
        // A directory made by someone else between the check and the call still counts as success.
        return ::CreateDirectoryA(dir.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
    }

    std::vector<std::string> ListFiles(const std::string& directory) override {
        std::vector<std::string> names;
        // An empty directory means the current one; a failed search gives an empty list, and only
        // entries that are not directories are returned, as bare names without their folder.
        const std::string pattern = (directory.empty() ? std::string(".\\") : base::IncludeTrailingPathDelimiter(directory)) + "*";
        WIN32_FIND_DATAA found;
        const HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
        return names;
    }

    std::string ResolveName(const std::string& path) override { return path; }

    std::string FullPath(const std::string& path) override {
        char full[MAX_PATH + 1] = {};
        const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        // A failed call, or a result that would not fit the buffer (n then being the size needed),
        // gives back the path unchanged.
        return n > 0 && n < sizeof full ? std::string(full, n) : path;
    }

    base::TDateTime NowUtc() override { return base::NowUtc(); }

    // The system's local wall clock; a value the encoders reject falls back to UTC.
    base::TDateTime NowLocal() override {
        SYSTEMTIME local{};
        ::GetLocalTime(&local);
        const auto date = base::TryEncodeDate(local.wYear, local.wMonth, local.wDay);
        const auto time = base::TryEncodeTime(local.wHour, local.wMinute, local.wSecond, local.wMilliseconds);
        if (!date || !time) return base::NowUtc();
        return *date + *time;
    }

    // The bias for the active period is added; TIME_ZONE_ID_UNKNOWN keeps Bias alone. With Bias
    // -60 and DaylightBias -60 in daylight time the bias is -120 minutes, giving +7200 seconds.
    std::optional<std::int64_t> UtcOffsetSeconds() override {
        TIME_ZONE_INFORMATION zone{};
        const DWORD which = ::GetTimeZoneInformation(&zone);
        if (which == TIME_ZONE_ID_INVALID) return std::nullopt;
        LONG bias = zone.Bias;
        if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
        else if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
        return -static_cast<std::int64_t>(bias) * 60;  // the bias is UTC minus local time, in minutes
    }

private:
    // Stores the code through File::SetLastError and returns what it gives back, which Open and
    // Create return.
    static std::uint32_t Failed(std::uint32_t error) { return File::SetLastError(error); }
};

}  // namespace

// Built on the first call, never deleted.
Environment& SystemEnvironment() {
    // Lives as long as the process: objects destroyed at exit still close
    // their files through it.
    static WindowsEnvironment* const environment = new WindowsEnvironment;
    return *environment;
}

}  // namespace platform
