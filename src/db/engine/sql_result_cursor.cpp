#include "db/engine/sql_result_cursor.h"

#include <algorithm>
#include <cstring>

#include "db/engine/engine_error.h"
#include "db/engine/little_endian.h"
#include "db/engine/table_cursor.h"

namespace db {
namespace {

constexpr int kHiddenOffset = 485;
constexpr int kOriginOffset = 486;
constexpr int kSourceFieldOffset = 587;
constexpr int kSourceDirectoryOffset = 591;
constexpr std::size_t kResultTextCapacity = 100;

}  // namespace

bool ResultHidden(const TFieldDefinition& field) { return field.Data()[kHiddenOffset] != 0; }
void SetResultHidden(TFieldDefinition& field, bool hidden) { field.Data()[kHiddenOffset] = hidden ? 1 : 0; }
std::string ResultOrigin(const TFieldDefinition& field) {
    return GetShortString(field.Data() + kOriginOffset, kResultTextCapacity);
}
void SetResultOrigin(TFieldDefinition& field, const std::string& origin) {
    PutShortString(field.Data() + kOriginOffset, kResultTextCapacity, origin);
}
int ResultSourceField(const TFieldDefinition& field) {
    return GetLE<std::uint16_t>(field.Data() + kSourceFieldOffset);
}
void SetResultSourceField(TFieldDefinition& field, int number) {
    PutLE<std::uint16_t>(field.Data() + kSourceFieldOffset, static_cast<std::uint16_t>(number));
}
std::string ResultSourceDirectory(const TFieldDefinition& field) {
    return GetShortString(field.Data() + kSourceDirectoryOffset, kResultTextCapacity);
}
void SetResultSourceDirectory(TFieldDefinition& field, const std::string& directory) {
    PutShortString(field.Data() + kSourceDirectoryOffset, kResultTextCapacity, directory);
}

int SlotDataWidth(const TFieldDefinition& field) { return field.IsBlob() ? 4 : field.PhysicalWidth(); }

TCannedCursor::TCannedCursor(std::string displayName, FieldList fields)
    : displayName_(std::move(displayName)), fields_(std::move(fields)) {
    int offset = 0;
    int number = 1;
    for (TFieldDefinition& f : fields_) {
        // Pseudo fields of the source become ordinary columns of the result.
        f.SetNumber(number++);
        f.SetSlotOffset(offset);
        const int width = SlotDataWidth(f);
        slots_.push_back({offset, width, f.Type() == kTypeString && f.Subtype() != kSubtypeWideString});
        offset += 1 + width;
    }
    rowLength_ = offset > 0 ? offset : 1;
    // A packed row is never longer than its image plus two bytes per text.
    if (rowLength_ + 2 * static_cast<int>(slots_.size()) > 0xFFFF) lengthBytes_ = 4;
    current_.assign(static_cast<std::size_t>(rowLength_), 0);
}

void TCannedCursor::Reserve(std::int64_t rows) {
    // Beyond this the block grows as rows come.
    constexpr std::int64_t kMaxReserve = std::int64_t{1} << 30;
    const std::int64_t frame = rowLength_ + 2 * static_cast<std::int64_t>(slots_.size()) + 2 * lengthBytes_;
    const std::int64_t bytes = std::min(kMaxReserve / frame, std::max<std::int64_t>(rows, 0)) * frame;
    if (static_cast<std::size_t>(bytes) > rows_.Size()) {
        platform::MemoryBlock block(static_cast<std::size_t>(bytes));
        if (used_ > 0) std::memcpy(block.Data(), rows_.Data(), used_);
        rows_ = std::move(block);
    }
}

std::uint8_t* TCannedCursor::Grow(std::size_t bytes) {
    if (used_ + bytes > rows_.Size()) {
        platform::MemoryBlock block(std::max(used_ + bytes, rows_.Size() * 2 + 65536));
        if (used_ > 0) std::memcpy(block.Data(), rows_.Data(), used_);
        rows_ = std::move(block);
    }
    std::uint8_t* at = rows_.Data() + used_;
    used_ += bytes;
    return at;
}

void TCannedCursor::PutLength(std::uint8_t* at, std::size_t length) const {
    if (lengthBytes_ == 2)
        PutLE<std::uint16_t>(at, static_cast<std::uint16_t>(length));
    else
        PutLE<std::uint32_t>(at, static_cast<std::uint32_t>(length));
}

std::size_t TCannedCursor::LengthAt(std::size_t at) const {
    return lengthBytes_ == 2 ? GetLE<std::uint16_t>(rows_.Data() + at) : GetLE<std::uint32_t>(rows_.Data() + at);
}

void TCannedCursor::AppendRow(const std::uint8_t* const* slots) {
    const std::size_t frame = static_cast<std::size_t>(lengthBytes_);
    // Room for the longest packing; what is not used is given back below.
    const std::size_t longest = static_cast<std::size_t>(rowLength_) + 2 * slots_.size() + 2 * frame;
    lastRow_ = used_;
    std::uint8_t* const start = Grow(longest);
    std::uint8_t* to = start + frame;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        const std::uint8_t* from = slots[i];
        if (from == nullptr || from[0] == 0) {
            *to++ = 0;
            continue;
        }
        *to++ = 1;
        std::size_t width = static_cast<std::size_t>(slot.width);
        if (slot.text) {
            width = ::strnlen(reinterpret_cast<const char*>(from + 1), width);
            PutLE<std::uint16_t>(to, static_cast<std::uint16_t>(width));
            to += 2;
        }
        std::memcpy(to, from + 1, width);
        to += width;
    }
    const std::size_t length = static_cast<std::size_t>(to - start) - frame;
    PutLength(start, length);
    PutLength(to, length);
    used_ = lastRow_ + length + 2 * frame;
    ++count_;
}

std::string_view TCannedCursor::LastRow() const {
    if (count_ == 0) return {};
    return std::string_view(reinterpret_cast<const char*>(rows_.Data() + lastRow_), used_ - lastRow_);
}

void TCannedCursor::DropLastRow() {
    if (count_ == 0) return;
    used_ = lastRow_;
    --count_;
    const std::size_t frame = static_cast<std::size_t>(lengthBytes_);
    lastRow_ = count_ == 0 ? 0 : lastRow_ - LengthAt(lastRow_ - frame) - 2 * frame;
}

void TCannedCursor::SetToBegin() {
    position_ = 0;
    at_ = 0;
}

// The row whose payload starts at at (length bytes long) becomes the image.
// A null slot keeps its stale data behind its flag; a text is followed by
// zeros to the end of its slot.
void TCannedCursor::Unpack(std::size_t at, std::size_t length) {
    const std::uint8_t* from = rows_.Data() + at;
    const std::uint8_t* end = from + length;
    for (const Slot& slot : slots_) {
        std::uint8_t* to = current_.data() + slot.offset;
        if (from >= end || *from == 0) {
            to[0] = 0;
            from += from < end ? 1 : 0;
            continue;
        }
        ++from;
        to[0] = 1;
        std::size_t width = static_cast<std::size_t>(slot.width);
        if (slot.text) {
            const std::size_t n = GetLE<std::uint16_t>(from);
            from += 2;
            std::memcpy(to + 1, from, n);
            std::memset(to + 1 + n, 0, width - n);
            width = n;
        } else {
            std::memcpy(to + 1, from, width);
        }
        from += width;
    }
    hasRow_ = true;
}

std::uint16_t TCannedCursor::GetNextRecord() {
    const std::size_t frame = static_cast<std::size_t>(lengthBytes_);
    if (position_ > 0 && position_ <= count_) at_ += LengthAt(at_) + 2 * frame;
    if (position_ >= count_) {
        position_ = count_ + 1;
        at_ = used_;
        return TABULA_EOF;
    }
    ++position_;
    Unpack(at_ + frame, LengthAt(at_));
    return TABULA_NONE;
}

std::uint16_t TCannedCursor::GetPriorRecord() {
    const std::size_t frame = static_cast<std::size_t>(lengthBytes_);
    if (position_ <= 1) {
        position_ = 0;
        at_ = 0;
        return TABULA_BOF;
    }
    --position_;
    const std::size_t length = LengthAt(at_ - frame);
    at_ -= length + 2 * frame;
    Unpack(at_ + frame, length);
    return TABULA_NONE;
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
    const std::int32_t current = onRecord_ ? source_->RecordNumber() : 0;
    std::int32_t prior = 0;
    source_->First();
    while (source_->Next() && source_->RecordNumber() != current) prior = source_->RecordNumber();
    source_->First();
    pastEnd_ = false;
    onRecord_ = false;
    if (prior == 0) return TABULA_BOF;
    while (source_->Next())
        if (source_->RecordNumber() == prior) {
            onRecord_ = hadRecord_ = true;
            return TABULA_NONE;
        }
    source_->First();
    return TABULA_BOF;
}

// The table cursor keeps the last record read when a move ends.
const std::uint8_t* TLiveCursor::Record() const { return hadRecord_ ? source_->Record() : nullptr; }

}  // namespace db
