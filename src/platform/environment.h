// The program's one way to the operating system's files, clock and time
// zone: an environment object. The system's environment serves the program;
// an in-memory one (platform/memory_environment.h) serves the memory
// database and tests. Both behave as Windows does: names are 8-bit
// (Windows-1252) text that ignore letter case, offsets are 64-bit, and
// failures are Windows error numbers (platform/os_error.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"

namespace platform {

// One open file. Sharing follows Windows share modes: an exclusive open
// conflicts with every other open of the file, a shared open only with
// exclusive ones. One handle may serve several threads.
class File {
public:
    virtual ~File() = default;

    virtual bool ReadOnly() const = 0;
    // Bytes transferred (fewer at the end of the file), or -1 with LastError set.
    virtual std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
    virtual std::int64_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) const = 0;
    // The size, or -1 with LastError set.
    virtual std::int64_t Size() const = 0;
    virtual bool SetSize(std::uint64_t size) const = 0;
    // Writes what the system still holds for the file to the disk.
    virtual bool Flush() const = 0;
    // Exclusive byte-range locks that never wait; they conflict with the
    // locks of every other open of the file, in this process or another, and
    // may lie far past the end of the file.
    virtual bool TryLockRange(std::uint64_t offset, std::uint64_t length) const = 0;
    virtual bool UnlockRange(std::uint64_t offset, std::uint64_t length) const = 0;

    // The Windows error of this thread's last failed file operation, as
    // Windows keeps its last error per thread.
    static std::uint32_t LastError();
    // For environments: records error as this thread's last one and returns it.
    static std::uint32_t SetLastError(std::uint32_t error);
};

class Environment {
public:
    virtual ~Environment() = default;

    // Opens an existing file, read-write when wantWrite and the file allows
    // it, read-only otherwise. Returns 0 or the Windows error number.
    virtual std::uint32_t Open(const std::string& name, bool wantWrite, bool exclusive,
                               std::unique_ptr<File>& file) = 0;
    // Creates the file for reading and writing without sharing, emptying an
    // existing one (failIfExists: an existing file is an error instead).
    virtual std::uint32_t Create(const std::string& name, bool failIfExists, std::unique_ptr<File>& file) = 0;
    // Creates a file that appears at once with its whole content, so that no
    // other process ever finds it empty or half written. Returns 0,
    // ERROR_ALREADY_EXISTS when the name is taken (another creator was
    // first), or another Windows error.
    virtual std::uint32_t CreateWithContent(const std::string& name, const void* content, std::size_t size) = 0;
    // Renames a file, replacing a file that has the new name. 0 or the error.
    virtual std::uint32_t Rename(const std::string& from, const std::string& to) = 0;
    // Removes a file; false when it could not be removed.
    virtual bool Remove(const std::string& name) = 0;

    virtual bool FileExists(const std::string& name) = 0;
    virtual bool DirectoryExists(const std::string& name) = 0;
    // Creates the directory and every missing parent; true when it exists afterwards.
    virtual bool MakeDirectories(const std::string& name) = 0;
    // Names of the plain files in a directory, in the order the listing gives.
    virtual std::vector<std::string> ListFiles(const std::string& directory) = 0;

    // The spelling of an existing file or directory: an exact match wins,
    // else an entry whose name differs only in the letter case of "a" to "z"
    // (each component of the path is resolved that way). When nothing
    // exists, the path is returned as given.
    virtual std::string ResolveName(const std::string& path) = 0;
    // The name to create a file under: an existing entry whose name differs
    // only in letter case, else the given name below the existing spelling
    // of its directory.
    std::string ResolveNameForCreate(const std::string& path);
    // The path as a full one: a relative path is taken from the current
    // directory; "." and ".." components are removed.
    virtual std::string FullPath(const std::string& path) = 0;

    virtual base::TDateTime NowUtc() = 0;
    // The current date and time of the machine's time zone; UTC when the
    // zone cannot be told.
    virtual base::TDateTime NowLocal() = 0;
    // Local time minus UTC at this moment, in seconds; nothing when the zone
    // cannot be told.
    virtual std::optional<std::int64_t> UtcOffsetSeconds() = 0;
};

// The operating system's environment, for the whole process.
Environment& SystemEnvironment();

}  // namespace platform
