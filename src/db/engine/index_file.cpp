/*
 * Reads, checks, repairs and rewrites the header and index-definition area of a table's index
 * file, and the header of its BLOB file. Load stores the password and page size before reading, so
 * it must come before the checks that use them; ReadHeader and ReloadHeader refresh only the
 * header and skip the version check. FindProblem reports the first fault of one definition slot.
 * CheckStrict fails the file on any fault, while Verify logs each fault and, when repairing,
 * applies Fix to the slot until it is sound, then writes header and definitions back with an
 * advanced change counter. TBlobFile follows the same load, check and verify pattern for its
 * free-block pointer and block count.
 */
#include "db/engine/index_file.h"

#include <cstring>

#include "base/text.h"

namespace db {
namespace {

constexpr int kMaxKeyFields = IndexDefinition::kMaxKeyFields;
// Bounds on a key's total size in FindProblem; kPageOverhead is taken off the page size before the
// key must fit three times.
constexpr int kMaxKeySize = 4106;
constexpr int kPageOverhead = 13;
// Only Fix reads this range: a page size outside it puts the damage in the data header, not in the
// key.
constexpr std::uint32_t kMinPageSize = 1024;
constexpr std::uint32_t kMaxPageSize = 16384;

// A new header holds the current version, the Md5 of the engine signature, and next number 1.
TTableFileHeader NewHeader(const std::string& engineSignature) {
    TTableFileHeader h;
    h.SetVersion(kTableVersion);
    h.SetSignature(Md5(engineSignature));
    h.SetNextNumber(1);
    return h;
}

void WriteHeaderImage(const TEngineFile& file, TTableFileHeader h, const TablePassword* password) {
    if (password) password->Cipher.Encipher(h.Data(), kHeaderSize);
    file.Write(0, h.Data(), kHeaderSize);
}

// Header read and deciphered, with the version and signature checked.
void LoadHeader(const TEngineFile& file, TTableFileHeader& h, const TablePassword* password,
                const EngineSettings* settings) {
    h.Clear();
    file.Read(0, h.Data(), kHeaderSize);
    if (password) password->Cipher.Decipher(h.Data(), kHeaderSize);
    // A null settings pointer, as ReadHeader passes, skips the version and signature check; a
    // non-zero code from CheckVersionAndSignature fails the file.
    if (!settings) return;
    if (const std::uint16_t e = CheckVersionAndSignature(h.Version(), h.Signature(), settings->EngineSignature))
        file.Fail(e);
}

}  // namespace

void TIndexFile::ReadHeader() { LoadHeader(file_, header_, password_, nullptr); }

void TIndexFile::Load(const EngineSettings& settings, const TablePassword* password, std::uint32_t pageSize) {
    // The password and page size are kept for later deciphering, writes and key-size checks.
    password_ = password;
    pageSize_ = pageSize;
    LoadHeader(file_, header_, password_, &settings);
    if (SecondaryIndexCount() > kMaxSecondaryIndexes) file_.Fail(TABULA_HEADERCORRUPT);
    // The definitions area lies directly after the header and is enciphered as a block, like the
    // header.
    file_.Read(kHeaderSize, definitions_.data(), definitions_.size());
    if (password_) password_->Cipher.Decipher(definitions_.data(), definitions_.size());
}

bool TIndexFile::ReloadHeader() {
    // True when the counter read back differs from the one held before; the definitions area is
    // not reread.
    const std::int32_t before = ChangeCounter();
    ReadHeader();
    return ChangeCounter() != before;
}

std::int64_t TIndexFile::PageCount() const {
    const std::uint64_t size = file_.Size();
    // Pages start at kFirstPageOffset, and a partial trailing page is not counted: 3000 bytes
    // after the offset with 1024-byte pages make 2 pages. A zero page size gives 0 instead of a
    // division.
    if (pageSize_ == 0 || size <= kFirstPageOffset) return 0;
    return static_cast<std::int64_t>((size - kFirstPageOffset) / pageSize_);
}

enum class IndexFault { None, NameTooLong, Primary, Definition, KeyCount, FieldNumber, KeySize, RootPage, DataRootPage };

// The first fault FindProblem meets in a slot, with the text Verify logs; KeyPosition and
// FieldNumber are set only for FieldNumber faults, so Fix knows which key field to drop.
struct TIndexFile::Problem {
    IndexFault Fault = IndexFault::None;
    std::string Message;  // as verification reports it
    int KeyPosition = 0;  // FieldNumber: which key field
    int FieldNumber = 0;
    explicit operator bool() const { return Fault != IndexFault::None; }
};

namespace {

// The default primary definition has no name and one key field, kRecordIdField.
void PutDefaultPrimary(IndexDefinition d) {
    d.Clear();
    d.SetPrimaryMarked();
    d.SetKeyCount(1);
    d.SetKeyField(0, kRecordIdField);
}

// The text-index slot in its default state: the name and no key fields.
void PutDefaultTextParameters(IndexDefinition d) {
    d.Clear();
    d.SetName("Sys Text");
}

// The text-index slot is checked when it is in use (a name or fields).
bool TextSlotSound(ConstIndexDefinition d, const FieldList& fields) {
    const int keys = d.KeyCount();
    // A slot with neither a stored name nor key fields is sound. A slot in use needs exactly the
    // name "Sys Text", and each key field must name an existing string field or a BLOB of one of
    // the listed subtypes.
    if (d.StoredNameLength() == 0 && keys == 0) return true;
    if (d.Name() != "Sys Text" || keys > kMaxKeyFields) return false;
    for (int k = 0; k < keys; ++k) {
        const int number = d.KeyField(k);
        if (number < 1 || number > static_cast<int>(fields.size())) return false;
        const TFieldDefinition& f = fields[number - 1];
        const bool isString = f.Type() == kTypeString;
        const bool isMemo = f.IsBlob() && (f.Subtype() == kSubtypeMemo || f.Subtype() == 24 || f.Subtype() == 33);
        if (!isString && !isMemo) return false;
    }
    return true;
}

}  // namespace

TIndexFile::Problem TIndexFile::FindProblem(std::size_t slot, const FieldList& fields) const {
    const ConstIndexDefinition d = Definition(slot);
    const std::string name = d.Name();
    auto problem = [](IndexFault fault, std::string message) {
        Problem p;
        p.Fault = fault;
        p.Message = std::move(message);
        return p;
    };
    // The checks run in a fixed order and return at the first failure, so a slot with several
    // faults yields them one per call as Fix clears each.
    if (slot == 0) {
        if (d.StoredNameLength() != 0 || !d.PrimaryMarked() || d.KeyField(0) == 0)
            return problem(IndexFault::Primary, "Invalid primary index definition");
    } else if (d.StoredNameLength() > IndexDefinition::kMaxNameLength) {
        return problem(IndexFault::NameTooLong, "Invalid index name (too long) for index " + name);
    } else if (!ValidNameStart(name)) {
        return problem(IndexFault::Definition, "Invalid index definition for index " + name);
    } else {
        // Secondary names must be unique among the secondary slots, ignoring case; slot 0 is not
        // compared.
        for (std::size_t other = 1; other <= static_cast<std::size_t>(SecondaryIndexCount()); ++other)
            if (other != slot && base::SameText(Definition(other).Name(), name))
                return problem(IndexFault::Definition, "Invalid index definition for index " + name);
    }
    const int keys = d.KeyCount();
    if (keys < 1 || keys > kMaxKeyFields)
        return problem(IndexFault::KeyCount, "Invalid key field count of " + base::IntToStr(keys) + " for index " + name);
    int keySize = 0;
    for (int k = 0; k < keys; ++k) {
        const int number = d.KeyField(k);
        int width = 0;
        // Key widths are 4 bytes for the record ID, 16 for the record hash, 8 for BCD and the
        // physical width otherwise; BLOB fields and numbers outside the field list cannot be keys.
        if (number == kRecordIdField) width = 4;
        else if (number == kRecordHashField) width = 16;
        else if (number >= 1 && number <= static_cast<int>(fields.size()) && !fields[number - 1].IsBlob())
            width = fields[number - 1].Type() == kTypeBCD ? 8 : fields[number - 1].PhysicalWidth();
        else {
            Problem p = problem(IndexFault::FieldNumber,
                                "Invalid field number " + base::IntToStr(number) + " in index " + name);
            p.KeyPosition = k;
            p.FieldNumber = number;
            return p;
        }
        // Each key field adds one byte beyond its width: keys on a 4-byte integer and a 20-byte
        // string total 26.
        keySize += width + 1;
    }
    // The page size comes from the data header unchecked: any 32-bit value.
    const std::int64_t usable = static_cast<std::int64_t>(pageSize_) - kPageOverhead;
    // A 1024-byte page leaves 1011 usable bytes, so keys up to 337 bytes pass; a page size of 0
    // gives -13 / 3 = -4 and fails every key.
    if (keySize < 1 || keySize > kMaxKeySize || keySize > usable / 3)
        return problem(IndexFault::KeySize, "Invalid key size of " + base::IntToStr(keySize) + " for index " + name);
    if (!ValidPage(header_.RootPage(slot)))
        return problem(IndexFault::RootPage, "Invalid root page pointer for index " + name);
    if (!ValidPage(header_.DataRootPage(slot)))
        return problem(IndexFault::DataRootPage, "Invalid data root page pointer for index " + name);
    return Problem{};
}

bool TIndexFile::ValidFirstFreePage() const {
    const std::int32_t firstFree = header_.FirstFree();
    // 0 means no free page; any other value must name one of the PageCount pages, counted from 1.
    return firstFree == 0 || (firstFree >= 1 && firstFree <= PageCount());
}

void TIndexFile::CheckStrict(const FieldList& fields) const {
    if (SecondaryIndexCount() > kMaxSecondaryIndexes) file_.Fail(TABULA_HEADERCORRUPT);  // the reload may differ
    if (!ValidFirstFreePage()) file_.Fail(TABULA_HEADERCORRUPT);
    // Slot 0 is the primary index and slots 1 to SecondaryIndexCount the secondaries; any fault in
    // them, or an unsound text slot, fails the file.
    for (std::size_t slot = 0; slot <= static_cast<std::size_t>(SecondaryIndexCount()); ++slot)
        if (FindProblem(slot, fields)) file_.Fail(TABULA_HEADERCORRUPT);
    if (!TextSlotSound(Definition(kTextIndexSlot), fields) || !ValidPage(header_.RootPage(kTextIndexSlot)) ||
        !ValidPage(header_.DataRootPage(kTextIndexSlot)))
        file_.Fail(TABULA_HEADERCORRUPT);
}

void TIndexFile::RemoveSecondaryIndex(std::size_t slot) {
    // Later definitions and their two page pointers shift down one slot, the old last slot is
    // cleared and the count drops: with three secondaries, removing slot 1 moves slots 2 and 3 to
    // 1 and 2. The slot must lie in 1 to SecondaryIndexCount.
    const std::size_t last = static_cast<std::size_t>(SecondaryIndexCount());
    for (std::size_t s = slot; s < last; ++s) {
        std::memcpy(Definition(s).Bytes(), Definition(s + 1).Bytes(), kIndexDefinitionSize);
        header_.SetRootPage(s, header_.RootPage(s + 1));
        header_.SetDataRootPage(s, header_.DataRootPage(s + 1));
    }
    Definition(last).Clear();
    header_.SetRootPage(last, 0);
    header_.SetDataRootPage(last, 0);
    header_.SetSecondaryIndexCount(static_cast<int>(last) - 1);
}

void TIndexFile::ResetPrimaryIndex() {
    PutDefaultPrimary(Definition(0));
    header_.SetRootPage(0, 0);
    header_.SetDataRootPage(0, 0);
}

void TIndexFile::ResetTextIndexParameters() {
    PutDefaultTextParameters(Definition(kTextIndexSlot));
    header_.SetRootPage(kTextIndexSlot, 0);
    header_.SetDataRootPage(kTextIndexSlot, 0);
}

TIndexFile::FixOutcome TIndexFile::Fix(std::size_t slot, const Problem& problem) {
    const IndexDefinition d = Definition(slot);
    const std::string name = d.Name();
    // The primary index cannot go: it falls back to its key on RecordID.
    auto dropIndex = [&] {
        if (slot != 0) {
            RemoveSecondaryIndex(slot);
            return FixOutcome::IndexRemoved;
        }
        ResetPrimaryIndex();
        return FixOutcome::Fixed;
    };
    switch (problem.Fault) {
    case IndexFault::None: return FixOutcome::Fixed;
    case IndexFault::Primary: ResetPrimaryIndex(); return FixOutcome::Fixed;
    // The name is shortened by cutting its stored length to the maximum.
    case IndexFault::NameTooLong: d.SetStoredNameLength(IndexDefinition::kMaxNameLength); return FixOutcome::Fixed;
    case IndexFault::Definition: {
        // As for field names: a bad first character gets "_" in front, a
        // duplicate its slot number; a name that cannot change loses the index.
        const std::string renamed =
            (ValidNameStart(name) ? "_" + base::IntToStr(static_cast<int>(slot)) + name : "_" + name)
                .substr(0, IndexDefinition::kMaxNameLength);
        if (base::SameText(renamed, name)) return dropIndex();
        d.SetName(renamed);
        return FixOutcome::Fixed;
    }
    case IndexFault::KeyCount:
        if (d.KeyCount() == 0) return dropIndex();
        // Too many key fields are cut to the maximum; with none there is nothing to keep.
        d.SetKeyCount(kMaxKeyFields);  // the key fields beyond are checked next
        return FixOutcome::Fixed;
    case IndexFault::FieldNumber: {
        const int count = d.KeyCount();
        d.RemoveKeyField(problem.KeyPosition);
        // A key with a single field has nothing left after the removal, so the index goes instead.
        return count > 1 ? FixOutcome::Fixed : dropIndex();
    }
    case IndexFault::KeySize:
        // A page size no table is created with is damage in the data header:
        // the key is not at fault there, and the index stays.
        if (pageSize_ < kMinPageSize || pageSize_ > kMaxPageSize) return FixOutcome::CannotBeFixed;
        // With a plausible page size the key itself is too large, and the index is dropped.
        return dropIndex();
    case IndexFault::RootPage: header_.SetRootPage(slot, 0); return FixOutcome::Fixed;
    case IndexFault::DataRootPage: header_.SetDataRootPage(slot, 0); return FixOutcome::Fixed;
    }
    return FixOutcome::Fixed;
}

namespace {

// The repair ending of a message: what the fix did to the index.
std::string RepairEnding(bool indexRemoved, bool fieldRemoved, int fieldNumber) {
    // An ending for a removed index takes precedence; a FieldNumber fault on field 7 that keeps
    // its index ends with ", error fixed and field 7 removed from index".
    if (indexRemoved) return ", error fixed and index removed";
    if (fieldRemoved) return ", error fixed and field " + base::IntToStr(fieldNumber) + " removed from index";
    return ", error fixed";
}

}  // namespace

bool TIndexFile::Verify(const FieldList& fields, bool repair, const VerifyLog& log) {
    bool clean = true;
    bool changed = false;
    auto report = [&](const std::string& message) {
        clean = false;
        if (log) log(message);
    };
    // A bad free-page pointer is reset to 0, meaning no free page.
    if (!ValidFirstFreePage()) {
        report(std::string("Invalid free index page pointer in header") + (repair ? ", error fixed" : ""));
        if (repair) header_.SetFirstFree(0);
        changed = repair;
    }
    // A definition may hold several faults: each is reported and fixed in
    // turn. Every fix shortens the key list, removes the index or clears a
    // fault for good, so the loop ends.
    for (std::size_t slot = 0; slot <= static_cast<std::size_t>(std::min(SecondaryIndexCount(), kMaxSecondaryIndexes));) {
        const Problem problem = FindProblem(slot, fields);
        if (!problem) {
            ++slot;
            continue;
        }
        if (!repair) {
            report(problem.Message);
            ++slot;
            continue;
        }
        const FixOutcome outcome = Fix(slot, problem);
        if (outcome == FixOutcome::CannotBeFixed) {
            report(problem.Message + ", error cannot be fixed");
            ++slot;
            continue;
        }
        changed = true;
        report(problem.Message + RepairEnding(outcome == FixOutcome::IndexRemoved,
                                              problem.Fault == IndexFault::FieldNumber, problem.FieldNumber));
    }
    // The text slot is not repaired piece by piece: any fault resets it to the default parameters.
    if (!TextSlotSound(Definition(kTextIndexSlot), fields) || !ValidPage(header_.RootPage(kTextIndexSlot)) ||
        !ValidPage(header_.DataRootPage(kTextIndexSlot))) {
        report(std::string("Invalid or corrupt text indexing parameters in index") + (repair ? ", error fixed" : ""));
        if (repair) ResetTextIndexParameters();
        changed = repair;
    }
    // Nothing is written when no repair took place; the result is false whenever a fault was
    // found, repaired or not.
    if (changed) WriteHeaderAndDefinitions();
    return clean;
}

void TIndexFile::WriteHeaderAndDefinitions() {
    // Advancing the counter lets ReloadHeader, which compares counters, notice this write.
    header_.AdvanceChangeCounter();
    WriteHeaderImage(file_, header_, password_);
    // The cipher runs on a copy of the definitions, so definitions_ stays plain in memory.
    std::array<std::uint8_t, kIndexDefinitionArea> area = definitions_;
    if (password_) password_->Cipher.Encipher(area.data(), area.size());
    file_.Write(kHeaderSize, area.data(), area.size());
}

void TIndexFile::WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                              const TablePassword* password) {
    WriteHeaderImage(file, NewHeader(engineSignature), password);
    // A zeroed definitions area in which only the default primary and text slots are filled.
    std::array<std::uint8_t, kIndexDefinitionArea> area{};
    PutDefaultPrimary(IndexDefinition(area.data()));
    PutDefaultTextParameters(IndexDefinition(area.data() + kTextIndexSlot * kIndexDefinitionSize));
    if (password) password->Cipher.Encipher(area.data(), area.size());
    file.Write(kHeaderSize, area.data(), area.size());
}

void TBlobFile::ReadHeader() { LoadHeader(file_, header_, password_, nullptr); }

void TBlobFile::Load(const EngineSettings& settings, const TablePassword* password, std::uint32_t blockSize) {
    password_ = password;
    blockSize_ = blockSize;
    LoadHeader(file_, header_, password_, &settings);
}

bool TBlobFile::ReloadHeader() {
    const std::int32_t before = header_.ChangeCounter();
    ReadHeader();
    return header_.ChangeCounter() != before;
}

std::int64_t TBlobFile::BlockCount() const {
    const std::uint64_t size = file_.Size();
    // Blocks follow the header; a partial trailing block is not counted, and a zero block size
    // gives 0.
    if (blockSize_ == 0 || size <= kHeaderSize) return 0;
    return static_cast<std::int64_t>((size - kHeaderSize) / blockSize_);
}

void TBlobFile::CheckStrict() const {
    const std::int32_t firstFree = header_.FirstFree();
    // 0 means no free block; any other value must name an existing block, counted from 1.
    if (firstFree != 0 && (firstFree < 1 || firstFree > BlockCount())) file_.Fail(TABULA_HEADERCORRUPT);
}

void TBlobFile::WriteHeader() {
    header_.AdvanceChangeCounter();
    WriteHeaderImage(file_, header_, password_);
}

bool TBlobFile::Verify(bool repair, const VerifyLog& log) {
    bool clean = true;
    const std::string suffix = repair ? ", error fixed" : "";
    auto report = [&](const char* message) {
        clean = false;
        if (log) log(message + suffix);
    };
    const std::uint64_t size = file_.Size();
    // When repairing, a partial trailing block is cut off: 1300 bytes after the header with
    // 512-byte blocks leave 276 extra bytes, so the file keeps 1024, two blocks, and next number
    // becomes 3.
    if (blockSize_ != 0 && size > kHeaderSize && (size - kHeaderSize) % blockSize_ != 0) {
        report("BLOB blocks not aligned on even block size boundaries");
        if (repair) file_.SetSize(size - (size - kHeaderSize) % blockSize_);
    }
    // Counted from the current size, so it reflects any truncation above.
    const std::int64_t blocks = BlockCount();
    if (header_.NextNumber() != blocks + 1) {
        report("Physical BLOB block count not correct");
        if (repair) header_.SetNextNumber(static_cast<std::int32_t>(blocks + 1));
    }
    const std::int32_t firstFree = header_.FirstFree();
    if (firstFree < 0 || firstFree > blocks) {
        report("Invalid free BLOB block pointer in header");
        if (repair) header_.SetFirstFree(0);
    }
    // The header is written, with an advanced change counter, only when repairing and some fault
    // was reported.
    if (repair && !clean) WriteHeader();
    return clean;
}

void TBlobFile::WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                             const TablePassword* password) {
    WriteHeaderImage(file, NewHeader(engineSignature), password);
}

}  // namespace db
