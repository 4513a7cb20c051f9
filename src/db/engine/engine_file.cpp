#include "db/engine/engine_file.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/file_names.h"
#include "platform/table_file_io.h"

namespace db {

struct TPhysicalFile {
    platform::TableFile os;
    int openCount = 0;
    bool exclusive = false;
    // Byte ranges locked through any handle of this process: the operating
    // system's locks do not conflict within one shared open.
    std::mutex lockMutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> locked;
};

namespace {

struct FileTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<TPhysicalFile>> files;
};

FileTable& Files() {
    static FileTable table;
    return table;
}

}  // namespace

TEngineFile::~TEngineFile() { Close(); }

bool TEngineFile::ReadOnly() const { return file_ && file_->os.ReadOnly(); }

void TEngineFile::Open(const std::string& fileName, bool exclusive) {
    Close();
    const std::string name = platform::ResolveFileName(fileName);
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.files.find(name);
    if (it != table.files.end()) {
        if (it->second->exclusive || exclusive) Fail(TABULA_OSEACCES, platform::kErrorSharingViolation);
        ++it->second->openCount;
        file_ = it->second;
        fileName_ = name;
        return;
    }
    auto file = std::make_shared<TPhysicalFile>();
    if (const std::uint32_t error = file->os.Open(name, true, exclusive))
        Fail(EngineErrorForFileError(error), error);
    file->openCount = 1;
    file->exclusive = exclusive;
    table.files.emplace(name, file);
    file_ = std::move(file);
    fileName_ = name;
}

bool TEngineFile::CreateNew(const std::string& fileName) {
    Close();
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (platform::FileExists(fileName)) return false;
    auto file = std::make_shared<TPhysicalFile>();
    if (const std::uint32_t error = file->os.Create(fileName, true)) {
        if (error == platform::kErrorAlreadyExists) return false;
        Fail(EngineErrorForFileError(error), error);
    }
    file->openCount = 1;
    file->exclusive = true;
    table.files.emplace(fileName, file);
    file_ = std::move(file);
    fileName_ = fileName;
    return true;
}

void TEngineFile::Create(const std::string& fileName) {
    Close();
    const std::string name = platform::ResolveFileName(fileName);
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (table.files.count(name)) Fail(TABULA_OSEACCES, platform::kErrorSharingViolation);
    auto file = std::make_shared<TPhysicalFile>();
    if (const std::uint32_t error = file->os.Create(name, false)) Fail(EngineErrorForFileError(error), error);
    file->openCount = 1;
    file->exclusive = true;
    table.files.emplace(name, file);
    file_ = std::move(file);
    fileName_ = name;
}

void TEngineFile::Close() {
    if (!file_) return;
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (--file_->openCount == 0) {
        table.files.erase(fileName_);
        file_->os.Close();
    }
    file_.reset();
    fileName_.clear();
}

void TEngineFile::Read(std::uint64_t offset, void* buffer, std::size_t count) const {
    const std::int64_t n = file_->os.ReadAt(offset, buffer, count);
    if (n < 0 || static_cast<std::size_t>(n) != count) Fail(TABULA_READERR, n < 0 ? file_->os.LastError() : 0);
}

std::size_t TEngineFile::ReadUpTo(std::uint64_t offset, void* buffer, std::size_t count) const {
    const std::int64_t n = file_->os.ReadAt(offset, buffer, count);
    if (n < 0) Fail(TABULA_READERR, file_->os.LastError());
    return static_cast<std::size_t>(n);
}

void TEngineFile::Write(std::uint64_t offset, const void* buffer, std::size_t count) const {
    const std::int64_t n = file_->os.WriteAt(offset, buffer, count);
    if (n < 0 || static_cast<std::size_t>(n) != count) Fail(TABULA_WRITEERR, n < 0 ? file_->os.LastError() : 0);
}

std::uint64_t TEngineFile::Size() const {
    const std::int64_t n = file_->os.Size();
    if (n < 0) Fail(TABULA_READERR, file_->os.LastError());
    return static_cast<std::uint64_t>(n);
}

void TEngineFile::SetSize(std::uint64_t size) const {
    if (!file_->os.SetSize(size)) Fail(TABULA_WRITEERR, file_->os.LastError());
}

void TEngineFile::Flush() const {
    if (!file_->os.Flush()) Fail(TABULA_WRITEERR, file_->os.LastError());
}

bool TEngineFile::TryLock(std::uint64_t offset, std::uint64_t length) const {
    std::lock_guard<std::mutex> guard(file_->lockMutex);
    for (const auto& [start, len] : file_->locked)
        if (offset < start + len && start < offset + length) return false;
    if (!file_->os.TryLockRange(offset, length)) return false;
    file_->locked.emplace_back(offset, length);
    return true;
}

bool TEngineFile::Unlock(std::uint64_t offset, std::uint64_t length) const {
    std::lock_guard<std::mutex> guard(file_->lockMutex);
    auto it = std::find(file_->locked.begin(), file_->locked.end(), std::make_pair(offset, length));
    if (it == file_->locked.end()) return false;
    file_->locked.erase(it);
    return file_->os.UnlockRange(offset, length);
}

}  // namespace db
