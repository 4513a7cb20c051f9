/*
 * Walks a table's records in physical order, using a bitmap of the record numbers still worth
 * visiting and a record cache filled in runs read from the data file. Next asks the bitmap for the
 * next wanted number, takes that record from the cache or reads a run around it, and unwants
 * deleted rows so later passes skip them. Before a movement reads from the file, it takes the
 * table's read lock and compares the table generation. When the generation has moved, the cache is
 * dropped, the bitmap is grown or cut to the new record count, and the search starts again.
 */
#include "db/engine/table_cursor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/engine/storage_session.h"

namespace db {

TTableCursor::TTableCursor(TStorageSession& session, const std::string& databaseName, const std::string& directory,
                           const std::string& tableName, CursorOptions options)
    : session_(session) {
    // The cursor holds only pointers; the table is handed back through CloseTable in the
    // destructor.
    directory_ = &session_.OpenDirectory(databaseName, directory);
    table_ = &directory_->OpenTable(tableName, options.Exclusive);
    const EngineSettings& e = session_.Engine();
    const int length = table_->Data().RecordLength();
    // Cache capacity follows from the record length and the engine's buffer size and count limits.
    // current_ holds its own copy of one record image, so Record() stays valid after the cache is
    // refilled.
    cache_.Configure(TRecordCache::CapacityFor(length, e.MaxTableDataBufferSize, e.MaxTableDataBufferCount), length);
    current_.assign(static_cast<std::size_t>(length), 0);
    // A recreated index file stays marked for rebuilding: reading in
    // physical order uses no index.
    seenGeneration_ = table_->Generation();
    // bitmapCount_ starts at 0, so every record already in the file starts out wanted.
    ResizeBitmap(table_->Data().PhysicalRecordCount());
}

TTableCursor::~TTableCursor() {
    // CloseTable may throw, and a destructor must not let that escape.
    try {
        directory_->CloseTable(*table_);
    } catch (...) {
    }
}

void TTableCursor::ResizeBitmap(std::int32_t count) {
    count = std::max(count, 0);
    const std::size_t words = (static_cast<std::size_t>(count) + 63) / 64;
    const std::int32_t old = bitmapCount_;
    bitmap_.resize(words, 0);
    // New records are wanted; records beyond a shrunk file are not.
    for (std::int32_t n = old + 1; n <= count;) {
        // A whole word is filled when n starts a word and all 64 records fit. Growing from 0 to
        // 130 fills words 0 and 1, then sets the bits for 129 and 130 one by one.
        if ((n - 1) % 64 == 0 && n + 63 <= count) {
            bitmap_[(n - 1) / 64] = ~0ull;  // a whole word at once
            n += 64;
        } else {
            bitmap_[(n - 1) / 64] |= 1ull << ((n - 1) % 64);
            ++n;
        }
    }
    // Shrinking from 130 to 70 keeps two words and masks the last one to its low 6 bits (records
    // 65 to 70). A count that is a multiple of 64 needs no mask, and a count of 0 leaves no word
    // to mask.
    if (count < old && count % 64 != 0) bitmap_.back() &= (1ull << (count % 64)) - 1;
    bitmapCount_ = count;
}

bool TTableCursor::Wanted(std::int32_t n) const {
    return n >= 1 && n <= bitmapCount_ && (bitmap_[(n - 1) / 64] >> ((n - 1) % 64) & 1) != 0;
}

void TTableCursor::Unwant(std::int32_t n) {
    if (n >= 1 && n <= bitmapCount_) bitmap_[(n - 1) / 64] &= ~(1ull << ((n - 1) % 64));
}

std::int32_t TTableCursor::NextWanted(std::int32_t after) const {
    std::int32_t i = std::max(after, 0);  // bit index of record after + 1
    if (i >= bitmapCount_) return 0;
    if (bitmap_[static_cast<std::size_t>(i / 64)] >> (i % 64) & 1) return i + 1;  // the common case
    std::size_t word = static_cast<std::size_t>(i / 64);
    // Bits below i in this word belong to records at or before after, so they are masked off
    // before the scan.
    std::uint64_t bits = bitmap_[word] & (~0ull << (i % 64));
    while (bits == 0) {
        if (++word >= bitmap_.size()) return 0;
        bits = bitmap_[word];
    }
    // countr_zero gives the lowest set bit, which is the first wanted record past after. The bound
    // rejects a bit beyond bitmapCount_ in the last word.
    const std::int32_t n = static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))) + 1;
    return n <= bitmapCount_ ? n : 0;
}

std::int32_t TTableCursor::CountWanted(std::int32_t first, std::int32_t last) const {
    std::int32_t count = 0;
    // Counts one bit at a time. ReadRun compares the result with the run length to learn whether
    // the run has no gaps.
    for (std::int32_t n = first; n <= last; ++n) count += Wanted(n) ? 1 : 0;
    return count;
}

void TTableCursor::DropCaches() {
    cache_.Clear();
    // Records that are already unwanted keep their bits; only the records added or cut by the new
    // count change.
    ResizeBitmap(table_->Data().PhysicalRecordCount());
}

bool TTableCursor::CatchUp() {
    table_->ReloadHeadersIfChanged();
    // ReloadHeadersIfChanged runs first so Generation reflects what was written since the last
    // look. When the generation is unchanged, nothing cached is stale.
    if (table_->Generation() == seenGeneration_) return false;
    seenGeneration_ = table_->Generation();
    DropCaches();
    return true;
}

void TTableCursor::First() { currentNumber_ = 0; }

bool TTableCursor::Next() {
    // The table read lock of this movement, taken at the first buffer miss
    // (or at once with strict change detection) and released when the
    // movement ends, on every path.
    MovementLock lock;
    if (session_.Session().StrictChangeDetection) {
        lock.emplace(table_->HoldReadLock());
        // With the lock held, caches are brought up to date before the first record is searched.
        CatchUp();
    }
    for (;;) {
        const std::int32_t n = NextWanted(currentNumber_);
        if (n == 0) {
            // The position is left past the end, so a further Next also returns false until First
            // resets it.
            currentNumber_ = bitmapCount_ + 1;
            return false;
        }
        const std::uint8_t* image = ReadRecord(n, lock);
        if (!image) continue;  // the table changed: look again
        if (image[kRowStatusOffset] == kRowDeleted) {
            // The bitmap is not reset by First, so a deleted row unwanted here is skipped on every
            // later pass as well.
            Unwant(n);
            continue;
        }
        std::memcpy(current_.data(), image, current_.size());
        currentNumber_ = n;
        return true;
    }
}

const std::uint8_t* TTableCursor::ReadRecord(std::int32_t n, MovementLock& lock) {
    // Record number 0 is never a valid record.
    if (n == 0) RaiseTableError(TABULA_FILECORRUPT, table_->Site());
    if (const std::uint8_t* image = cache_.Find(n)) return image;
    if (!lock) {
        lock.emplace(table_->HoldReadLock());
        // Null tells Next to search again because the bitmap and cache were rebuilt. The lock
        // stays held, so a second miss in the same movement does not catch up again.
        if (CatchUp()) return nullptr;
    }
    ReadRun(n);
    const std::uint8_t* image = cache_.Find(n);
    if (!image) RaiseTableError(TABULA_FILECORRUPT, table_->Site());
    return image;
}

void TTableCursor::ReadRun(std::int32_t n) {
    const TTableDataFile& data = table_->Data();
    const std::int32_t count = data.PhysicalRecordCount();
    if (n > count) RaiseTableError(TABULA_FILECORRUPT, table_->Site());
    // A run spans at most half the cache, and the unwanted records skipped between two wanted ones
    // are at most a quarter of that. With capacity 64, limit is 32 and maxGap is 8. Starting from
    // n = 10 with 11, 12 and 25 wanted, the run stops at 12, since 25 - 12 - 1 = 12 > 8.
    const std::int32_t limit = std::max(1, cache_.Capacity() / 2);
    const std::int32_t maxGap = limit / 4;
    std::int32_t last = n;
    for (;;) {
        const std::int32_t next = NextWanted(last);
        if (next == 0 || next > count || next - n + 1 > limit || next - last - 1 > maxGap) break;
        last = next;
    }
    const std::int32_t runLength = last - n + 1;
    const std::size_t length = static_cast<std::size_t>(data.RecordLength());
    // A run of only wanted, uncached records goes straight into the cache.
    std::uint8_t* direct = runLength == CountWanted(n, last) ? cache_.ReserveContiguous(n, runLength) : nullptr;
    if (direct) {
        try {
            data.ReadRecords(n, runLength, direct);
        } catch (...) {
            cache_.Clear();  // the buffers read into hold parts of other records now
            throw;
        }
        cache_.CommitContiguous(n, runLength);
        return;
    }
    // Otherwise the whole span, gaps included, is read into runBuffer_, and StoreRun keeps only
    // the wanted records.
    runBuffer_.resize(length * static_cast<std::size_t>(runLength));
    data.ReadRecords(n, runLength, runBuffer_.data());
    cache_.StoreRun(n, runLength, runBuffer_.data(), [this](std::int32_t r) { return Wanted(r); });
}

}  // namespace db
