// Files of database tables: positioned reads and writes, sizes, sharing
// between processes, and the Windows error numbers of failed operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os_error.h"

namespace platform {

// The Windows error number for an errno value of a table file operation:
// the general mapping, except that a share-mode conflict is the sharing
// violation and a read-only file system denies access, as Windows reports
// them for table files.
std::uint32_t WindowsFileError(int errnoValue);

// One open operating-system file. Sharing follows Windows share modes
// between processes: an exclusive open conflicts with every other open of
// the file, a shared open only with exclusive ones.
class TableFile {
public:
    TableFile() = default;
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Opens an existing file. A file without write permission, or one that
    // cannot be opened for writing, is opened read-only. Returns 0 or the
    // Windows error number.
    std::uint32_t Open(const std::string& name, bool wantWrite, bool exclusive);
    // Creates the file for reading and writing without sharing, emptying an
    // existing one (failIfExists: an existing file is an error instead).
    std::uint32_t Create(const std::string& name, bool failIfExists);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool ReadOnly() const { return readOnly_; }
    // Bytes transferred (fewer at the end of the file), or -1 with LastError set.
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    std::int64_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) const;
    std::int64_t Size() const;
    bool SetSize(std::uint64_t size) const;
    bool Flush() const;
    // The Windows error of this thread's last failed operation on any table
    // file (handles are shared between threads).
    std::uint32_t LastError() const;

    // Exclusive byte-range locks that never wait; they conflict with the
    // locks of every other open of the file, in this process or another.
    bool TryLockRange(std::uint64_t offset, std::uint64_t length) const;
    bool UnlockRange(std::uint64_t offset, std::uint64_t length) const;

private:
    static std::uint32_t& ThreadLastError();

    int fd_ = -1;
    bool readOnly_ = false;
};

// Creates a file that appears at once with its whole content: written under
// a temporary name beside it and linked into place, so that no other process
// ever finds it empty or half written. Returns 0, ERROR_ALREADY_EXISTS when
// the name is taken (another creator was first), or another Windows error.
std::uint32_t CreateFileWithContent(const std::string& name, const void* content, std::size_t size);

// Names of the plain files in a directory, in the order the listing gives.
std::vector<std::string> ListDirectoryFiles(const std::string& directory);

}  // namespace platform
