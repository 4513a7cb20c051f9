// Table files opened through the process-wide file table: one shared open
// file per environment and file name, handed out to every handle that opens
// it, with exclusive opens refused while it is in use. Files of the in-memory
// database are files of an in-memory environment, which last until they are
// deleted or the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/engine/table_errors.h"
#include "platform/environment.h"

namespace db {

struct TPhysicalFile;

class TEngineFile {
public:
    explicit TEngineFile(TableErrorSite site, platform::Environment& environment = platform::SystemEnvironment())
        : site_(std::move(site)), environment_(environment) {}
    ~TEngineFile();
    TEngineFile(const TEngineFile&) = delete;
    TEngineFile& operator=(const TEngineFile&) = delete;

    // Opens an existing file, read-write when possible. Errors: 11010 when it
    // does not exist, 11013 when it is in exclusive use or an exclusive open
    // meets any other open, and the other mapped file errors.
    void Open(const std::string& fileName, bool exclusive);
    // Creates (or empties) the file for reading and writing, unshared.
    void Create(const std::string& fileName);
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    platform::Environment& Environment() const { return environment_; }
    bool ReadOnly() const;
    const std::string& FileName() const { return fileName_; }
    const TableErrorSite& Site() const { return site_; }

    // Exactly count bytes, else 9217.
    void Read(std::uint64_t offset, void* buffer, std::size_t count) const;
    // Up to count bytes; the number read.
    std::size_t ReadUpTo(std::uint64_t offset, void* buffer, std::size_t count) const;
    // Exactly count bytes, else 9218.
    void Write(std::uint64_t offset, const void* buffer, std::size_t count) const;
    std::uint64_t Size() const;
    void SetSize(std::uint64_t size) const;
    void Flush() const;

    // Exclusive byte-range locks that never wait; they conflict with every
    // other lock on the file, taken through this handle or any other.
    bool TryLock(std::uint64_t offset, std::uint64_t length) const;
    bool Unlock(std::uint64_t offset, std::uint64_t length) const;

    [[noreturn]] void Fail(std::uint16_t code, std::uint32_t systemError = 0) const {
        RaiseTableError(code, site_, systemError);
    }

private:
    TableErrorSite site_;
    platform::Environment& environment_;
    std::string fileName_;
    std::shared_ptr<TPhysicalFile> file_;
};

// Whether a file of the environment exists (after the case rule for names).
bool EngineFileExists(const std::string& fileName, platform::Environment& environment);
// Removes a file that nobody has open; false when it is open or missing.
bool DeleteEngineFile(const std::string& fileName, platform::Environment& environment);

}  // namespace db
