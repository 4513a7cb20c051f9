#include "db/engine/engine_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/file_names.h"
#include "platform/table_file_io.h"

namespace db {

struct TPhysicalFile {
    platform::TableFile os;
    bool memory = false;
    std::mutex dataMutex;  // memory files: their bytes
    std::vector<std::uint8_t> bytes;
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

// The tables live as long as the process: sessions and tables that are
// destroyed at exit still close their files through them.
FileTable& Files() {
    static FileTable* const table = new FileTable;
    return *table;
}

// Memory files stay here at an open count of 0, until they are deleted.
FileTable& MemoryFiles() {
    static FileTable* const table = new FileTable;
    return *table;
}

FileTable& FilesFor(bool inMemory) { return inMemory ? MemoryFiles() : Files(); }

}  // namespace

TEngineFile::~TEngineFile() { Close(); }

bool TEngineFile::ReadOnly() const { return file_ && !file_->memory && file_->os.ReadOnly(); }

void TEngineFile::Register(const std::string& name, std::shared_ptr<TPhysicalFile> file) {
    FilesFor(inMemory_).files[name] = file;
    file_ = std::move(file);
    fileName_ = name;
}

void TEngineFile::Open(const std::string& fileName, bool exclusive) {
    Close();
    const std::string name = inMemory_ ? fileName : platform::ResolveFileName(fileName);
    FileTable& table = FilesFor(inMemory_);
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.files.find(name);
    if (it != table.files.end() && it->second->openCount > 0) {
        if (it->second->exclusive || exclusive) Fail(TABULA_OSEACCES, platform::ERROR_SHARING_VIOLATION);
        ++it->second->openCount;
        file_ = it->second;
        fileName_ = name;
        return;
    }
    if (inMemory_) {
        if (it == table.files.end()) Fail(TABULA_OSENOENT, platform::ERROR_FILE_NOT_FOUND);
        it->second->openCount = 1;
        it->second->exclusive = exclusive;
        file_ = it->second;
        fileName_ = name;
        return;
    }
    auto file = std::make_shared<TPhysicalFile>();
    if (const std::uint32_t error = file->os.Open(name, true, exclusive))
        Fail(EngineErrorForFileError(error), error);
    file->openCount = 1;
    file->exclusive = exclusive;
    Register(name, std::move(file));
}

void TEngineFile::Create(const std::string& fileName) {
    Close();
    const std::string name = inMemory_ ? fileName : platform::ResolveFileName(fileName);
    FileTable& table = FilesFor(inMemory_);
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.files.find(name);
    if (it != table.files.end() && it->second->openCount > 0) Fail(TABULA_OSEACCES, platform::ERROR_SHARING_VIOLATION);
    auto file = std::make_shared<TPhysicalFile>();
    file->memory = inMemory_;
    if (!inMemory_)
        if (const std::uint32_t error = file->os.Create(name, false)) Fail(EngineErrorForFileError(error), error);
    file->openCount = 1;
    file->exclusive = true;
    Register(name, std::move(file));
}

void TEngineFile::Close() {
    if (!file_) return;
    FileTable& table = FilesFor(inMemory_);
    std::lock_guard<std::mutex> guard(table.mutex);
    if (--file_->openCount == 0 && !inMemory_) {
        table.files.erase(fileName_);
        file_->os.Close();
    }
    file_.reset();
    fileName_.clear();
}

bool EngineFileExists(const std::string& fileName, bool inMemory) {
    if (!inMemory) return platform::FileExists(fileName);
    FileTable& table = MemoryFiles();
    std::lock_guard<std::mutex> guard(table.mutex);
    return table.files.count(fileName) != 0;
}

bool DeleteEngineFile(const std::string& fileName, bool inMemory) {
    FileTable& table = FilesFor(inMemory);
    std::lock_guard<std::mutex> guard(table.mutex);
    const std::string name = inMemory ? fileName : platform::ResolveFileName(fileName);
    auto it = table.files.find(name);
    if (it != table.files.end() && it->second->openCount > 0) return false;
    if (inMemory) {
        if (it == table.files.end()) return false;
        table.files.erase(it);
        return true;
    }
    return platform::DeleteFile(name);
}

std::size_t TEngineFile::ReadUpTo(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (file_->memory) {
        std::lock_guard<std::mutex> guard(file_->dataMutex);
        const std::vector<std::uint8_t>& bytes = file_->bytes;
        if (offset >= bytes.size()) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
    }
    const std::int64_t n = file_->os.ReadAt(offset, buffer, count);
    if (n < 0) Fail(TABULA_READERR, file_->os.LastError());
    return static_cast<std::size_t>(n);
}

void TEngineFile::Read(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (ReadUpTo(offset, buffer, count) != count) Fail(TABULA_READERR);
}

void TEngineFile::Write(std::uint64_t offset, const void* buffer, std::size_t count) const {
    if (file_->memory) {
        std::lock_guard<std::mutex> guard(file_->dataMutex);
        std::vector<std::uint8_t>& bytes = file_->bytes;
        if (offset + count > bytes.size()) bytes.resize(static_cast<std::size_t>(offset + count));
        std::memcpy(bytes.data() + offset, buffer, count);
        return;
    }
    const std::int64_t n = file_->os.WriteAt(offset, buffer, count);
    if (n < 0 || static_cast<std::size_t>(n) != count) Fail(TABULA_WRITEERR, n < 0 ? file_->os.LastError() : 0);
}

std::uint64_t TEngineFile::Size() const {
    if (file_->memory) {
        std::lock_guard<std::mutex> guard(file_->dataMutex);
        return file_->bytes.size();
    }
    const std::int64_t n = file_->os.Size();
    if (n < 0) Fail(TABULA_READERR, file_->os.LastError());
    return static_cast<std::uint64_t>(n);
}

void TEngineFile::SetSize(std::uint64_t size) const {
    if (file_->memory) {
        std::lock_guard<std::mutex> guard(file_->dataMutex);
        file_->bytes.resize(static_cast<std::size_t>(size));
        return;
    }
    if (!file_->os.SetSize(size)) Fail(TABULA_WRITEERR, file_->os.LastError());
}

void TEngineFile::Flush() const {
    if (file_->memory) return;
    if (!file_->os.Flush()) Fail(TABULA_WRITEERR, file_->os.LastError());
}

bool TEngineFile::TryLock(std::uint64_t offset, std::uint64_t length) const {
    std::lock_guard<std::mutex> guard(file_->lockMutex);
    for (const auto& [start, len] : file_->locked)
        if (offset < start + len && start < offset + length) return false;
    if (!file_->memory && !file_->os.TryLockRange(offset, length)) return false;
    file_->locked.emplace_back(offset, length);
    return true;
}

bool TEngineFile::Unlock(std::uint64_t offset, std::uint64_t length) const {
    std::lock_guard<std::mutex> guard(file_->lockMutex);
    auto it = std::find(file_->locked.begin(), file_->locked.end(), std::make_pair(offset, length));
    if (it == file_->locked.end()) return false;
    file_->locked.erase(it);
    return file_->memory || file_->os.UnlockRange(offset, length);
}

}  // namespace db
