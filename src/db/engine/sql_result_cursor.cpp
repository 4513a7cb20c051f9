/*
 * Result column metadata is read and written through the field definition's own accessors, and two
 * result cursors are built on it. TCannedCursor holds its rows in one memory block, each row a
 * fixed run of slots made of a null flag byte followed by the column's data, and walks them by
 * 1-based record number. TLiveCursor owns a table cursor, passes forward moves straight to it and
 * emulates backward moves by scanning again from the start.
 */
#include "db/engine/sql_result_cursor.h"

#include <algorithm>
#include <cstring>

#include "db/engine/engine_error.h"
#include "db/engine/little_endian.h"
#include "db/engine/table_cursor.h"

namespace db {
bool ResultHidden(const TFieldDefinition& field) { return field.Hidden(); }
void SetResultHidden(TFieldDefinition& field, bool hidden) { field.SetHidden(hidden); }
std::string ResultOrigin(const TFieldDefinition& field) { return field.Origin(); }
void SetResultOrigin(TFieldDefinition& field, const std::string& origin) { field.SetOrigin(origin); }
int ResultSourceField(const TFieldDefinition& field) { return field.SourceFieldNumber(); }
void SetResultSourceField(TFieldDefinition& field, int number) { field.SetSourceFieldNumber(number); }
std::string ResultSourceDirectory(const TFieldDefinition& field) { return field.SourceDirectory(); }
void SetResultSourceDirectory(TFieldDefinition& field, const std::string& directory) {
    field.SetSourceDirectory(directory);
}

// A blob column takes 4 data bytes in a slot; any other column takes its physical width.
int SlotDataWidth(const TFieldDefinition& field) { return field.IsBlob() ? 4 : field.PhysicalWidth(); }

// Columns are renumbered from 1 and packed back to back; e.g. data widths 4 and 8 give slots {0,5}
// and {5,9} and a row length of 14.
TCannedCursor::TCannedCursor(std::string displayName, FieldList fields)
    : displayName_(std::move(displayName)), fields_(std::move(fields)) {
    int offset = 0;
    int number = 1;
    for (TFieldDefinition& f : fields_) {
        // Pseudo fields of the source become ordinary columns of the result.
        f.SetNumber(number++);
        f.SetSlotOffset(offset);
        const int width = 1 + SlotDataWidth(f);
        slots_.push_back({offset, width});
        offset += width;
    }
    // A result with no columns still gets a 1-byte row, so the divisions and row arithmetic below
    // never see zero.
    rowLength_ = offset > 0 ? static_cast<std::size_t>(offset) : 1;
}

void TCannedCursor::Reserve(std::int64_t rows) {
    // Beyond this the block grows as rows come.
    constexpr std::size_t kMaxReserve = std::size_t{1} << 30;
    // At least one row is asked for, and never more than 1 GiB worth; the block only grows, and
    // the rows already stored are copied into the new one.
    const std::size_t wanted = std::min(kMaxReserve / rowLength_, static_cast<std::size_t>(std::max<std::int64_t>(rows, 1)));
    if (wanted * rowLength_ > rows_.Size()) {
        platform::MemoryBlock block(wanted * rowLength_);
        const std::size_t used = static_cast<std::size_t>(count_) * rowLength_;
        if (used > 0) std::memcpy(block.Data(), rows_.Data(), used);
        rows_ = std::move(block);
    }
}

void TCannedCursor::AppendRow(const std::uint8_t* const* slots) {
    const std::size_t used = static_cast<std::size_t>(count_) * rowLength_;
    // When full, the block is grown to twice the row count plus 1024 rows.
    if (used + rowLength_ > rows_.Size()) Reserve(count_ * 2 + 1024);
    std::uint8_t* row = rows_.Data() + used;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        const std::uint8_t* from = slots[i];
        // A missing slot or one whose flag is 0 is written as all zeros, so two null values give
        // equal row bytes, which the DISTINCT check compares through LastRow.
        if (from == nullptr || from[0] == 0)
            std::memset(row + slot.offset, 0, static_cast<std::size_t>(slot.width));
        else
            std::memcpy(row + slot.offset, from, static_cast<std::size_t>(slot.width));
    }
    ++count_;
}

std::string_view TCannedCursor::LastRow() const {
    if (count_ == 0) return {};
    return std::string_view(reinterpret_cast<const char*>(rows_.Data()) + (count_ - 1) * rowLength_, rowLength_);
}

void TCannedCursor::DropLastRow() {
    if (count_ > 0) --count_;
    if (current_ > count_) current_ = count_;
}

// position_ runs from 0 (before the first row) to count_ + 1 (past the end); current_ keeps the
// last row reached, so Record still returns it after EOF.
std::uint16_t TCannedCursor::GetNextRecord() {
    if (position_ >= count_) {
        position_ = count_ + 1;
        return TABULA_EOF;
    }
    current_ = ++position_;
    return TABULA_NONE;
}

std::uint16_t TCannedCursor::GetPriorRecord() {
    if (position_ <= 1) {
        position_ = 0;
        return TABULA_BOF;
    }
    current_ = --position_;
    return TABULA_NONE;
}

const std::uint8_t* TCannedCursor::Record() const {
    if (current_ < 1) return nullptr;
    return rows_.Data() + static_cast<std::size_t>(current_ - 1) * rowLength_;
}

TLiveCursor::TLiveCursor(std::unique_ptr<TTableCursor> source, FieldList fields)
    : source_(std::move(source)), fields_(std::move(fields)), displayName_(source_->Table().Name()) {
    source_->First();
}

TLiveCursor::~TLiveCursor() = default;

std::int64_t TLiveCursor::RecordCount() const { return source_->Table().Data().Header().LogicalRecordCount(); }

void TLiveCursor::SetToBegin() {
    source_->First();
    onRecord_ = false;
    pastEnd_ = false;
}

std::uint16_t TLiveCursor::GetNextRecord() {
    if (pastEnd_) return TABULA_EOF;
    onRecord_ = source_->Next();
    pastEnd_ = !onRecord_;
    hadRecord_ = hadRecord_ || onRecord_;
    return onRecord_ ? TABULA_NONE : TABULA_EOF;
}

// The table cursor moves forward only: the prior record is found by a new
// pass from the start.
std::uint16_t TLiveCursor::GetPriorRecord() {
    if (!onRecord_ && !pastEnd_) return TABULA_BOF;
    // Past the end the current number is taken as 0, so the first scan runs to the end and leaves
    // the last record as the prior one.
    const std::int32_t current = onRecord_ ? source_->RecordNumber() : 0;
    std::int32_t prior = 0;
    source_->First();
    while (source_->Next() && source_->RecordNumber() != current) prior = source_->RecordNumber();
    source_->First();
    pastEnd_ = false;
    onRecord_ = false;
    // The current record was the first: the cursor is left before the first record.
    if (prior == 0) return TABULA_BOF;
    while (source_->Next())
        if (source_->RecordNumber() == prior) {
            onRecord_ = hadRecord_ = true;
            return TABULA_NONE;
        }
    // The prior record was not found on the second pass.
    source_->First();
    return TABULA_BOF;
}

// The table cursor keeps the last record read when a move ends.
const std::uint8_t* TLiveCursor::Record() const { return hadRecord_ ? source_->Record() : nullptr; }

}  // namespace db
