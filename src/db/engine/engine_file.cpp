/*
 * Every TEngineFile handle that opens the same resolved name in the same environment shares one
 * TPhysicalFile, found in a process-wide map guarded by one mutex. Open either joins an existing
 * entry or opens a new OS file and adds it, Create adds a new exclusive entry, and Close
 * decrements the share count and drops both the entry and the OS file when it reaches zero. Reads,
 * writes and size calls go straight to the shared OS file and raise table errors through Fail when
 * they fail. Byte-range locks are first checked against this process's own list and only then
 * taken from the system.
 */
#include "db/engine/engine_file.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/os_error.h"

namespace db {

// One entry per open file: openCount is the number of handles sharing it, and exclusive set means
// no further handle may join it.
struct TPhysicalFile {
    std::unique_ptr<platform::File> os;
    int openCount = 0;
    bool exclusive = false;
    // Byte ranges locked through any handle of this process: the system's
    // locks do not conflict within one shared open.
    std::mutex lockMutex;
    // Each pair is (offset, length) as passed to TryLock; Unlock matches the exact pair, so a
    // range must be released exactly as it was taken.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> locked;
};

namespace {

using FileKey = std::pair<const platform::Environment*, std::string>;

struct FileTable {
    std::mutex mutex;
    std::map<FileKey, std::shared_ptr<TPhysicalFile>> files;
};

// The table lives as long as the process: sessions and tables that are
// destroyed at exit still close their files through it.
FileTable& Files() {
    // The function-local static is initialised once, on the first call, even when several threads
    // make that first call together.
    static FileTable* const table = new FileTable;
    return *table;
}

}  // namespace

TEngineFile::~TEngineFile() { Close(); }

bool TEngineFile::ReadOnly() const { return file_ && file_->os->ReadOnly(); }

void TEngineFile::Open(const std::string& fileName, bool exclusive) {
    // Releasing any earlier file first means a handle holds at most one file, and a failed Open
    // leaves the handle closed.
    Close();
    const std::string name = environment_.ResolveName(fileName);
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    // The key includes the environment's address, so one name in two different environments gives
    // two separate physical files.
    const FileKey key{&environment_, name};
    auto it = table.files.find(key);
    if (it != table.files.end()) {
        // Handle A opens shared and handle B then asks for exclusive: B fails with 11013. If A had
        // opened exclusively instead, every later open fails the same way. Fail throws, so
        // openCount is not touched.
        if (it->second->exclusive || exclusive) Fail(TABULA_OSEACCES, platform::ERROR_SHARING_VIOLATION);
        ++it->second->openCount;
        file_ = it->second;
        fileName_ = name;
        return;
    }
    auto file = std::make_shared<TPhysicalFile>();
    // The entry is added only after the environment's open succeeds, so a failure leaves no trace
    // in the table; the mapped engine code and the raw system error both go into the exception.
    if (const std::uint32_t error = environment_.Open(name, true, exclusive, file->os))
        Fail(EngineErrorForFileError(error), error);
    file->openCount = 1;
    file->exclusive = exclusive;
    table.files[key] = file;
    file_ = std::move(file);
    fileName_ = name;
}

void TEngineFile::Create(const std::string& fileName) {
    Close();
    const std::string name = environment_.ResolveNameForCreate(fileName);
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    const FileKey key{&environment_, name};
    // A name that any handle has open is refused rather than emptied underneath that handle.
    if (table.files.count(key) != 0) Fail(TABULA_OSEACCES, platform::ERROR_SHARING_VIOLATION);
    auto file = std::make_shared<TPhysicalFile>();
    if (const std::uint32_t error = environment_.Create(name, false, file->os))
        Fail(EngineErrorForFileError(error), error);
    file->openCount = 1;
    // Marking the new file exclusive makes every Open of the same name fail until this handle
    // closes it.
    file->exclusive = true;
    table.files[key] = file;
    file_ = std::move(file);
    fileName_ = name;
}

void TEngineFile::Close() {
    if (!file_) return;
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    // The count is changed under the table mutex, so a concurrent Open cannot join an entry that
    // is being removed. Only the last handle erases the key and releases the OS file; earlier ones
    // just drop their shared pointer.
    if (--file_->openCount == 0) {
        table.files.erase(FileKey{&environment_, fileName_});
        file_->os.reset();
    }
    file_.reset();
    fileName_.clear();
}

// Open files are not consulted, so a file in use still counts as existing. The name goes to the
// environment unresolved.
bool EngineFileExists(const std::string& fileName, platform::Environment& environment) {
    return environment.FileExists(fileName);
}

bool DeleteEngineFile(const std::string& fileName, platform::Environment& environment) {
    FileTable& table = Files();
    // The mutex is held across both the open check and Remove, so no handle can open the file in
    // between.
    std::lock_guard<std::mutex> guard(table.mutex);
    const std::string name = environment.ResolveName(fileName);
    if (table.files.count(FileKey{&environment, name}) != 0) return false;
    return environment.Remove(name);
}

std::size_t TEngineFile::ReadUpTo(std::uint64_t offset, void* buffer, std::size_t count) const {
    // A negative result means the read failed. A shorter count, for example when reading past the
    // end, is returned as it is.
    const std::int64_t n = file_->os->ReadAt(offset, buffer, count);
    if (n < 0) Fail(TABULA_READERR, platform::File::LastError());
    return static_cast<std::size_t>(n);
}

void TEngineFile::Read(std::uint64_t offset, void* buffer, std::size_t count) const {
    // A short read carries no system error, because the OS call itself succeeded.
    if (ReadUpTo(offset, buffer, count) != count) Fail(TABULA_READERR);
}

void TEngineFile::Write(std::uint64_t offset, const void* buffer, std::size_t count) const {
    const std::int64_t n = file_->os->WriteAt(offset, buffer, count);
    // The system error is taken only on a negative result; a short write reports 0.
    if (n < 0 || static_cast<std::size_t>(n) != count) Fail(TABULA_WRITEERR, n < 0 ? platform::File::LastError() : 0);
}

std::uint64_t TEngineFile::Size() const {
    const std::int64_t n = file_->os->Size();
    if (n < 0) Fail(TABULA_READERR, platform::File::LastError());
    return static_cast<std::uint64_t>(n);
}

void TEngineFile::SetSize(std::uint64_t size) const {
    if (!file_->os->SetSize(size)) Fail(TABULA_WRITEERR, platform::File::LastError());
}

void TEngineFile::Flush() const {
    if (!file_->os->Flush()) Fail(TABULA_WRITEERR, platform::File::LastError());
}

bool TEngineFile::TryLock(std::uint64_t offset, std::uint64_t length) const {
    std::lock_guard<std::mutex> guard(file_->lockMutex);
    // Ranges are half-open. With (100, 10) held, a request for (105, 10) conflicts because 105 <
    // 110 and 100 < 115, while (110, 5) does not because 110 < 110 is false.
    for (const auto& [start, len] : file_->locked)
        if (offset < start + len && start < offset + length) return false;
    // The system lock is tried only after the in-process check, and the range is recorded only
    // when that lock succeeds.
    if (!file_->os->TryLockRange(offset, length)) return false;
    file_->locked.emplace_back(offset, length);
    return true;
}

bool TEngineFile::Unlock(std::uint64_t offset, std::uint64_t length) const {
    std::lock_guard<std::mutex> guard(file_->lockMutex);
    auto it = std::find(file_->locked.begin(), file_->locked.end(), std::make_pair(offset, length));
    if (it == file_->locked.end()) return false;
    file_->locked.erase(it);
    // The record is already erased when the system unlock runs, so a failing UnlockRange still
    // leaves the range free within this process.
    return file_->os->UnlockRange(offset, length);
}

}  // namespace db
