/*
 * Opens, closes and edits one table's data, index and BLOB files. Open loads the data file first
 * because its header supplies the password, index page size and BLOB block size that the other
 * files need. Close writes back a changed header. Each insert or delete takes the write lock,
 * reloads headers that other sessions changed, updates the record and the header, and raises
 * generation_. Deleted records form a chain that starts at the header's first-free field, and
 * InsertRecord reuses that chain before it appends.
 */
#include "db/engine/data_table.h"

#include <cstring>

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/storage_session.h"
#include "platform/file_lock.h"

namespace db {

std::string TableBaseName(const std::string& table, const std::string& dataExtension) {
    std::string name = base::Trim(table);
    const std::string ext = base::ExtractFileExt(name);
    // Only the data extension, matched in any case, is removed; any other extension stays part of
    // the name.
    if (!ext.empty() && base::SameText(ext, dataExtension)) name.resize(name.size() - ext.size());
    return name;
}

std::string TableFileName(const std::string& directory, const std::string& table, const std::string& dataExtension,
                          const std::string& wantedExtension) {
    // The parts are joined directly, so directory must already end with a separator.
    return directory + TableBaseName(table, dataExtension) + wantedExtension;
}

TDataTable::TDataTable(std::string name, std::string directory, TDataDirectoryLocks* locks, bool directoryReadOnly,
                       const TStorageSession& session, platform::Environment& environment)
    : name_(std::move(name)),
      directory_(std::move(directory)),
      site_{name_, directory_},
      locks_(locks),
      directoryReadOnly_(directoryReadOnly),
      session_(session),
      data_(site_, environment),
      index_(site_, environment) {}

TDataTable::~TDataTable() {
    try {
        Close();
    } catch (...) {
        // Closing must not throw; the files are closed by their owners anyway.
    }
}

const EngineSettings& TDataTable::Settings() const { return session_.Engine(); }
const SessionSettings& TDataTable::Session() const { return session_.Session(); }

void TDataTable::Open(bool exclusive) {
    const EngineSettings& settings = Settings();
    exclusive_ = exclusive;
    // Reset on each open; it is set again below only when a missing index file is recreated.
    IndexMustBeRebuilt = false;
    const std::string dataName = TableFileName(directory_, name_, settings.TableDataExtension, settings.TableDataExtension);
    const std::string indexName = TableFileName(directory_, name_, settings.TableDataExtension, settings.TableIndexExtension);
    const std::string blobName = TableFileName(directory_, name_, settings.TableDataExtension, settings.TableBlobExtension);
    try {
        data_.File().Open(dataName, exclusive);
        // The session is asked for the password whose check value the header stores.
        data_.Load(settings, [this](const Digest& check) { return session_.FindPassword(check, site_); });
        const TablePassword* password = data_.Password();
        try {
            index_.File().Open(indexName, exclusive);
            index_.Load(settings, password, data_.Header().IndexPageSize());
        } catch (const ETabulaEngineError& e) {
            // Only a missing index file is replaced; one that reads short may
            // be in the middle of being extended by another process.
            if (e.EngineErrorCode != TABULA_OSENOENT) throw;
            // The new, empty index is written, closed and reopened through the normal path, so
            // Load reads it as it would any other index. IndexMustBeRebuilt then skips the strict
            // index check.
            index_.File().Create(indexName);
            TIndexFile::WriteNewFile(index_.File(), settings.EngineSignature, password);
            index_.File().Close();
            index_.File().Open(indexName, exclusive);
            index_.Load(settings, password, data_.Header().IndexPageSize());
            IndexMustBeRebuilt = true;
        }
        // A BLOB file is opened only when the header counts BLOB fields.
        if (data_.Header().BlobFieldCount() != 0) {
            blob_ = std::make_unique<TBlobFile>(site_, data_.File().Environment());
            blob_->File().Open(blobName, exclusive);
            blob_->Load(settings, password, data_.Header().BlobBlockSize());
        }
        // The table is read-only if the directory or any of its files is.
        readOnly_ = directoryReadOnly_ || data_.File().ReadOnly() || index_.File().ReadOnly() ||
                    (blob_ && blob_->File().ReadOnly());
        slot_ = 0;
        TRangeLock readLock;
        // Exclusive, read-only and in-memory opens skip the lock file; slot_ stays 0 and readLock
        // stays empty.
        if (!exclusive_ && !readOnly_ && !InMemory()) {
            slot_ = locks_->FindSlot(name_);
            readLock = HoldReadLock();
        }
        // Headers are reloaded and checked while the read lock is held.
        ReloadHeaders();
        data_.CheckStrict();
        if (!IndexMustBeRebuilt) index_.CheckStrict(data_.Fields());
        if (blob_) blob_->CheckStrict();
        readLock.Release();
    } catch (...) {
        index_.File().Close();
        if (blob_) blob_->File().Close();
        blob_.reset();
        data_.File().Close();
        throw;
    }
}

void TDataTable::Close() {
    // Closing twice does nothing, which the destructor relies on.
    if (!data_.File().IsOpen()) return;
    if (data_.HeaderChanged() && !readOnly_) data_.WriteHeader();
    index_.File().Close();
    if (blob_) blob_->File().Close();
    blob_.reset();
    data_.File().Close();
}

TRangeLock TDataTable::HoldReadLock() {
    // An empty lock is returned when no lock is needed, matching the cases Open skips.
    if (exclusive_ || readOnly_ || InMemory()) return {};
    return locks_->ReadLockTable(slot_, site_);
}

void TDataTable::ReadUnlock(std::uint64_t token) {
    // Token 0 means no lock was taken.
    if (token != 0) locks_->ReadUnlockTable(token, site_);
}

namespace {

// The memory database has no lock file, but its tables are shared by every
// session of the process: their writers take turns on this byte of the
// data file. Readers need no lock there, as each transfer of a memory file
// is whole.
constexpr std::uint64_t kMemoryWriteByte = platform::kLockTopOffset32 - 1;

}  // namespace

TRangeLock TDataTable::HoldWriteLock() {
    if (exclusive_ || readOnly_) return {};
    if (!InMemory()) return locks_->WriteLockTable(slot_, site_);
    const EngineSettings& settings = Settings();
    // Tries as often and waits as long as the engine settings say; failure raises
    // TABULA_WRITELOCK.
    if (!LockWithRetries(data_.File(), kMemoryWriteByte, 1, settings.TableWriteLockRetryCount,
                         settings.TableWriteLockWaitTime))
        RaiseTableError(TABULA_WRITELOCK, site_);
    return TRangeLock(data_.File(), kMemoryWriteByte, 1, TABULA_WRITEUNLOCK, site_);
}

bool TDataTable::ReloadHeaders() {
    // All headers are reloaded, but generation_ rises only when the data header changed.
    const bool changed = data_.ReloadHeader();
    index_.ReloadHeader();
    if (blob_) blob_->ReloadHeader();
    if (changed) ++generation_;
    return changed;
}

bool TDataTable::ReloadHeadersIfChanged() {
    // The index and BLOB headers are reloaded only after the data header shows a change and passes
    // CheckLayoutUnchanged.
    if (!data_.ReloadHeader()) return false;
    data_.CheckLayoutUnchanged();
    index_.ReloadHeader();
    if (blob_) blob_->ReloadHeader();
    ++generation_;
    return true;
}

void TDataTable::RequireWritable() const {
    if (readOnly_) RaiseTableError(TABULA_OSEACCES, site_);
}

std::int32_t TDataTable::TakeFreeSlot(std::vector<std::uint8_t>& scratch) {
    TDataHeader& h = data_.Header();
    const std::int32_t count = data_.PhysicalRecordCount();
    const std::int32_t slot = h.FirstFree();
    // The head of the free chain must be a record number from 1 to the physical count.
    if (slot < 1 || slot > count) RaiseTableError(TABULA_FILECORRUPT, site_);
    data_.ReadRecords(slot, 1, scratch.data());
    const std::int32_t next = FreeLink(scratch.data());
    // A chain that leads to a live record, out of the file or back to itself
    // is corrupt; reusing such a slot would overwrite data.
    if (!RecordDeleted(scratch.data()) || next < 0 || next > count || next == slot)
        RaiseTableError(TABULA_FILECORRUPT, site_);
    // The head is popped: the header now points at the next freed slot, or 0 at the end of the
    // chain.
    h.SetFirstFree(next);
    return slot;
}

std::int32_t TDataTable::InsertRecord(const std::vector<std::optional<std::string>>& values) {
    RequireWritable();
    TRangeLock writeLock = HoldWriteLock();
    // Counters that other sessions raised are read before the header is used.
    ReloadHeadersIfChanged();
    TDataHeader& h = data_.Header();
    const std::size_t length = static_cast<std::size_t>(data_.RecordLength());
    std::vector<std::uint8_t> record(length, 0);

    std::int32_t slot;
    if (h.FirstFree() != 0) {
        slot = TakeFreeSlot(record);
        // The scratch buffer still holds the freed record, so it is cleared before the fields are
        // set.
        std::fill(record.begin(), record.end(), 0);
    } else {
        slot = h.NextRecordNumber();
        // Appending must end within the file limit: 0xFFFFFFFF bytes without large-file support.
        // Slot INT32_MAX is refused so that slot + 1 cannot overflow.
        const std::uint64_t end = data_.RecordOffset(slot) + length;
        const std::uint64_t limit = Settings().LargeFileSupport ? 0x7FFFFFFFFFFFFFFFull : 0xFFFFFFFFull;
        if (end > limit || slot == INT32_MAX) RaiseTableError(TABULA_TABLEFULL, site_);
        h.SetNextRecordNumber(slot + 1);
    }
    const std::uint32_t id = h.LastRecordId() + 1;
    SetRecordIdOf(record.data(), id);
    h.SetLastRecordId(id);
    const FieldList& fields = data_.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldDefinition& f = fields[i];
        // Fields without a value get nullopt.
        std::optional<std::string> value = i < values.size() ? values[i] : std::nullopt;
        if (f.Type() == kTypeInteger && f.Subtype() == kSubtypeAutoInc) {
            std::uint32_t number = h.LastAutoInc() + 1;
            // A supplied AutoInc value overrides the generated one, and LastAutoInc only grows.
            // With LastAutoInc 10, a supplied 5 leaves it at 10 and a supplied 20 raises it to 20.
            if (value) std::memcpy(&number, value->data(), std::min<std::size_t>(4, value->size()));
            else value = std::string(reinterpret_cast<const char*>(&number), 4);
            if (number > h.LastAutoInc()) h.SetLastAutoInc(number);
        }
        SetField(f, record.data(), value);
    }
    // The hash is computed after all fields are set, then stored in the record.
    const Digest hash = RecordHash(fields, record.data(), length);
    StoreRecordHash(record.data(), hash);
    data_.WriteRecord(slot, record.data());
    // The logical count rises, and the header goes out right after the record.
    h.SetLogicalRecordCount(h.LogicalRecordCount() + 1);
    data_.WriteHeader();
    ++generation_;
    if (Session().ForceBufferFlush) data_.File().Flush();
    writeLock.Release();
    return slot;
}

void TDataTable::DeleteRecord(std::int32_t recordNumber) {
    RequireWritable();
    TRangeLock writeLock = HoldWriteLock();
    ReloadHeadersIfChanged();
    TDataHeader& h = data_.Header();
    // Numbers outside 1 to the physical count are refused.
    if (recordNumber < 1 || recordNumber > data_.PhysicalRecordCount()) RaiseTableError(TABULA_RECNOTFOUND, site_);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(data_.RecordLength()));
    data_.ReadRecords(recordNumber, 1, record.data());
    // Deleting a record that is already deleted raises TABULA_RECNOTFOUND.
    if (RecordDeleted(record.data())) RaiseTableError(TABULA_RECNOTFOUND, site_);
    // The record is linked to the old chain head and becomes the new head. With head 7, deleting
    // record 3 makes record 3 point to 7 and the head 3.
    MarkRecordDeleted(record.data(), h.FirstFree());
    data_.WriteRecord(recordNumber, record.data());
    h.SetFirstFree(recordNumber);
    // The count is not decremented below 0.
    if (h.LogicalRecordCount() > 0) h.SetLogicalRecordCount(h.LogicalRecordCount() - 1);
    data_.WriteHeader();
    ++generation_;
    if (Session().ForceBufferFlush) data_.File().Flush();
    writeLock.Release();
}

}  // namespace db
