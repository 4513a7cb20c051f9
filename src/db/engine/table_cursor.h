// A cursor that visits the live records of a table in physical order
// through the data file's buffer cache, noticing other processes' changes
// through the header's change counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/engine/data_directory.h"
#include "db/engine/range_lock.h"
#include "db/engine/record_cache.h"

namespace db {

class TStorageSession;

struct CursorOptions {
    bool Exclusive = false;
};

class TTableCursor {
public:
    // Opens the table in the session's directory (blank: the current one).
    TTableCursor(TStorageSession& session, const std::string& databaseName, const std::string& directory,
                 const std::string& tableName, CursorOptions options = {});
    ~TTableCursor();
    TTableCursor(const TTableCursor&) = delete;
    TTableCursor& operator=(const TTableCursor&) = delete;

    TDataTable& Table() { return *table_; }
    const FieldList& Fields() const { return table_->Data().Fields(); }
    // Positions before the first record.
    void First();
    // Moves to the next live record; false at the end of the table.
    bool Next();
    // The current record (a copy of its image) and its physical number.
    const std::uint8_t* Record() const { return current_.data(); }
    std::int32_t RecordNumber() const { return currentNumber_; }
    int CacheCapacity() const { return cache_.Capacity(); }

private:
    // Taken (holding a lock or not) once the movement has caught up with the table.
    using MovementLock = std::optional<TRangeLock>;
    void ResizeBitmap(std::int32_t count);
    std::int32_t NextWanted(std::int32_t after) const;
    bool Wanted(std::int32_t n) const;
    std::int32_t CountWanted(std::int32_t first, std::int32_t last) const;
    void Unwant(std::int32_t n);
    void DropCaches();
    // Takes the table's changes into account when there were any; true then.
    bool CatchUp();
    const std::uint8_t* ReadRecord(std::int32_t n, MovementLock& lock);
    void ReadRun(std::int32_t n);

    TStorageSession& session_;
    TDataDirectory* directory_;
    TDataTable* table_;
    TRecordCache cache_;
    std::vector<std::uint64_t> bitmap_;
    std::int32_t bitmapCount_ = 0;
    std::vector<std::uint8_t> current_;
    std::vector<std::uint8_t> runBuffer_;
    std::int32_t currentNumber_ = 0;
    std::uint64_t seenGeneration_ = 0;
};

}  // namespace db
