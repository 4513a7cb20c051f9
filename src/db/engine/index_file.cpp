#include "db/engine/index_file.h"

#include <cstring>

#include "base/text.h"

namespace db {
namespace {

constexpr std::size_t kKeyCountOffset = 130;
constexpr std::size_t kKeyFieldsOffset = 259;
constexpr int kMaxKeyFields = 128;
constexpr int kMaxKeySize = 4106;
constexpr int kPageOverhead = 13;
constexpr std::uint32_t kMinPageSize = 1024;
constexpr std::uint32_t kMaxPageSize = 16384;

std::array<std::uint8_t, kHeaderSize> NewHeader(const std::string& engineSignature) {
    std::array<std::uint8_t, kHeaderSize> h{};
    h[8] = kTableVersion;
    const Digest sig = Md5(engineSignature);
    std::memcpy(&h[9], sig.data(), sig.size());
    PutLE<std::int32_t>(&h[29], 1);
    return h;
}

void WriteHeaderImage(const TEngineFile& file, std::array<std::uint8_t, kHeaderSize> h, const TablePassword* password) {
    if (password) password->Cipher.Encipher(h.data(), h.size());
    file.Write(0, h.data(), h.size());
}

// Header read and deciphered, with the version and signature checked.
void LoadHeader(const TEngineFile& file, std::array<std::uint8_t, kHeaderSize>& h, const TablePassword* password,
                const EngineSettings* settings) {
    h.fill(0);
    file.Read(0, h.data(), h.size());
    if (password) password->Cipher.Decipher(h.data(), h.size());
    if (!settings) return;
    Digest sig;
    std::memcpy(sig.data(), &h[9], sig.size());
    if (const std::uint16_t e = CheckVersionAndSignature(h[8], sig, settings->EngineSignature)) file.Fail(e);
}

}  // namespace

void TIndexFile::ReadHeader() { LoadHeader(file_, header_, password_, nullptr); }

void TIndexFile::Load(const EngineSettings& settings, const TablePassword* password, std::uint32_t pageSize) {
    password_ = password;
    pageSize_ = pageSize;
    LoadHeader(file_, header_, password_, &settings);
    if (SecondaryIndexCount() > kMaxSecondaryIndexes) file_.Fail(TABULA_HEADERCORRUPT);
    file_.Read(kHeaderSize, definitions_.data(), definitions_.size());
    if (password_) password_->Cipher.Decipher(definitions_.data(), definitions_.size());
}

bool TIndexFile::ReloadHeader() {
    const std::int32_t before = ChangeCounter();
    ReadHeader();
    return ChangeCounter() != before;
}

std::int64_t TIndexFile::PageCount() const {
    const std::uint64_t size = file_.Size();
    if (pageSize_ == 0 || size <= kFirstPageOffset) return 0;
    return static_cast<std::int64_t>((size - kFirstPageOffset) / pageSize_);
}

enum class IndexFault { None, NameTooLong, Primary, Definition, KeyCount, FieldNumber, KeySize, RootPage, DataRootPage };

struct TIndexFile::Problem {
    IndexFault Fault = IndexFault::None;
    std::string Message;  // as verification reports it
    int KeyPosition = 0;  // FieldNumber: which key field
    int FieldNumber = 0;
    explicit operator bool() const { return Fault != IndexFault::None; }
};

namespace {

void PutDefaultPrimary(std::uint8_t* d) {
    std::memset(d, 0, kIndexDefinitionSize);
    d[128] = 1;
    d[kKeyCountOffset] = 1;
    PutLE<std::int16_t>(d + kKeyFieldsOffset, static_cast<std::int16_t>(kRecordIdField));
}

void PutDefaultTextParameters(std::uint8_t* d) {
    std::memset(d, 0, kIndexDefinitionSize);
    PutShortString(d, 60, "Sys Text");
}

// The text-index slot is checked when it is in use (a name or fields).
bool TextSlotSound(const std::uint8_t* d, const FieldList& fields) {
    const int keys = d[kKeyCountOffset];
    if (d[0] == 0 && keys == 0) return true;
    if (GetShortString(d, 60) != "Sys Text" || keys > kMaxKeyFields) return false;
    for (int k = 0; k < keys; ++k) {
        const int number = GetLE<std::int16_t>(d + kKeyFieldsOffset + 2 * k);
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
    const std::uint8_t* d = Definition(slot);
    const std::string name = GetShortString(d, 60);
    auto problem = [](IndexFault fault, std::string message) {
        Problem p;
        p.Fault = fault;
        p.Message = std::move(message);
        return p;
    };
    if (slot == 0) {
        if (d[0] != 0 || d[128] == 0 || GetLE<std::int16_t>(d + kKeyFieldsOffset) == 0)
            return problem(IndexFault::Primary, "Invalid primary index definition");
    } else if (d[0] > 60) {
        return problem(IndexFault::NameTooLong, "Invalid index name (too long) for index " + name);
    } else if (!ValidNameStart(name)) {
        return problem(IndexFault::Definition, "Invalid index definition for index " + name);
    } else {
        for (std::size_t other = 1; other <= static_cast<std::size_t>(SecondaryIndexCount()); ++other)
            if (other != slot && base::SameText(GetShortString(Definition(other), 60), name))
                return problem(IndexFault::Definition, "Invalid index definition for index " + name);
    }
    const int keys = d[kKeyCountOffset];
    if (keys < 1 || keys > kMaxKeyFields)
        return problem(IndexFault::KeyCount, "Invalid key field count of " + base::IntToStr(keys) + " for index " + name);
    int keySize = 0;
    for (int k = 0; k < keys; ++k) {
        const int number = GetLE<std::int16_t>(d + kKeyFieldsOffset + 2 * k);
        int width = 0;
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
        keySize += width + 1;
    }
    // The page size comes from the data header unchecked: any 32-bit value.
    const std::int64_t usable = static_cast<std::int64_t>(pageSize_) - kPageOverhead;
    if (keySize < 1 || keySize > kMaxKeySize || keySize > usable / 3)
        return problem(IndexFault::KeySize, "Invalid key size of " + base::IntToStr(keySize) + " for index " + name);
    if (!ValidPage(RootPage(slot))) return problem(IndexFault::RootPage, "Invalid root page pointer for index " + name);
    if (!ValidPage(DataRootPage(slot)))
        return problem(IndexFault::DataRootPage, "Invalid data root page pointer for index " + name);
    return Problem{};
}

bool TIndexFile::ValidFirstFreePage() const {
    const std::int32_t firstFree = GetLE<std::int32_t>(&header_[25]);
    return firstFree == 0 || (firstFree >= 1 && firstFree <= PageCount());
}

void TIndexFile::CheckStrict(const FieldList& fields) const {
    if (SecondaryIndexCount() > kMaxSecondaryIndexes) file_.Fail(TABULA_HEADERCORRUPT);  // the reload may differ
    if (!ValidFirstFreePage()) file_.Fail(TABULA_HEADERCORRUPT);
    for (std::size_t slot = 0; slot <= static_cast<std::size_t>(SecondaryIndexCount()); ++slot)
        if (FindProblem(slot, fields)) file_.Fail(TABULA_HEADERCORRUPT);
    if (!TextSlotSound(Definition(kTextIndexSlot), fields) || !ValidPage(RootPage(kTextIndexSlot)) ||
        !ValidPage(DataRootPage(kTextIndexSlot)))
        file_.Fail(TABULA_HEADERCORRUPT);
}

void TIndexFile::RemoveSecondaryIndex(std::size_t slot) {
    const std::size_t last = static_cast<std::size_t>(SecondaryIndexCount());
    for (std::size_t s = slot; s < last; ++s) {
        std::memcpy(Definition(s), Definition(s + 1), kIndexDefinitionSize);
        PutLE<std::int32_t>(&header_[34 + 4 * s], RootPage(s + 1));
        PutLE<std::int32_t>(&header_[162 + 4 * s], DataRootPage(s + 1));
    }
    std::memset(Definition(last), 0, kIndexDefinitionSize);
    PutLE<std::int32_t>(&header_[34 + 4 * last], 0);
    PutLE<std::int32_t>(&header_[162 + 4 * last], 0);
    header_[33] = static_cast<std::uint8_t>(last - 1);
}

void TIndexFile::ResetPrimaryIndex() {
    PutDefaultPrimary(Definition(0));
    PutLE<std::int32_t>(&header_[34], 0);
    PutLE<std::int32_t>(&header_[162], 0);
}

void TIndexFile::ResetTextIndexParameters() {
    PutDefaultTextParameters(Definition(kTextIndexSlot));
    PutLE<std::int32_t>(&header_[34 + 4 * kTextIndexSlot], 0);
    PutLE<std::int32_t>(&header_[162 + 4 * kTextIndexSlot], 0);
}

TIndexFile::FixOutcome TIndexFile::Fix(std::size_t slot, const Problem& problem) {
    std::uint8_t* d = Definition(slot);
    const std::string name = GetShortString(d, 60);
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
    case IndexFault::NameTooLong: d[0] = 60; return FixOutcome::Fixed;
    case IndexFault::Definition: {
        // As for field names: a bad first character gets "_" in front, a
        // duplicate its slot number; a name that cannot change loses the index.
        const std::string renamed =
            (ValidNameStart(name) ? "_" + base::IntToStr(static_cast<int>(slot)) + name : "_" + name).substr(0, 60);
        if (base::SameText(renamed, name)) return dropIndex();
        PutShortString(d, 60, renamed);
        return FixOutcome::Fixed;
    }
    case IndexFault::KeyCount:
        if (d[kKeyCountOffset] == 0) return dropIndex();
        d[kKeyCountOffset] = kMaxKeyFields;  // the key fields beyond are checked next
        return FixOutcome::Fixed;
    case IndexFault::FieldNumber: {
        std::uint8_t* keys = d + kKeyFieldsOffset;
        const int count = d[kKeyCountOffset];
        std::memmove(keys + 2 * problem.KeyPosition, keys + 2 * (problem.KeyPosition + 1),
                     static_cast<std::size_t>(2 * (count - problem.KeyPosition - 1)));
        PutLE<std::int16_t>(keys + 2 * (count - 1), 0);
        d[kKeyCountOffset] = static_cast<std::uint8_t>(count - 1);
        return count > 1 ? FixOutcome::Fixed : dropIndex();
    }
    case IndexFault::KeySize:
        // A page size no table is created with is damage in the data header:
        // the key is not at fault there, and the index stays.
        if (pageSize_ < kMinPageSize || pageSize_ > kMaxPageSize) return FixOutcome::CannotBeFixed;
        return dropIndex();
    case IndexFault::RootPage: PutLE<std::int32_t>(&header_[34 + 4 * slot], 0); return FixOutcome::Fixed;
    case IndexFault::DataRootPage: PutLE<std::int32_t>(&header_[162 + 4 * slot], 0); return FixOutcome::Fixed;
    }
    return FixOutcome::Fixed;
}

namespace {

// The repair ending of a message: what the fix did to the index.
std::string RepairEnding(bool indexRemoved, bool fieldRemoved, int fieldNumber) {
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
    if (!ValidFirstFreePage()) {
        report(std::string("Invalid free index page pointer in header") + (repair ? ", error fixed" : ""));
        if (repair) PutLE<std::int32_t>(&header_[25], 0);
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
    if (!TextSlotSound(Definition(kTextIndexSlot), fields) || !ValidPage(RootPage(kTextIndexSlot)) ||
        !ValidPage(DataRootPage(kTextIndexSlot))) {
        report(std::string("Invalid or corrupt text indexing parameters in index") + (repair ? ", error fixed" : ""));
        if (repair) ResetTextIndexParameters();
        changed = repair;
    }
    if (changed) WriteHeaderAndDefinitions();
    return clean;
}

void TIndexFile::WriteHeaderAndDefinitions() {
    AdvanceChangeCounter(&header_[0]);
    WriteHeaderImage(file_, header_, password_);
    std::array<std::uint8_t, kIndexDefinitionArea> area = definitions_;
    if (password_) password_->Cipher.Encipher(area.data(), area.size());
    file_.Write(kHeaderSize, area.data(), area.size());
}

void TIndexFile::WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                              const TablePassword* password) {
    WriteHeaderImage(file, NewHeader(engineSignature), password);
    std::array<std::uint8_t, kIndexDefinitionArea> area{};
    PutDefaultPrimary(area.data());
    PutDefaultTextParameters(area.data() + kTextIndexSlot * kIndexDefinitionSize);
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
    const std::int32_t before = GetLE<std::int32_t>(&header_[0]);
    ReadHeader();
    return GetLE<std::int32_t>(&header_[0]) != before;
}

std::int64_t TBlobFile::BlockCount() const {
    const std::uint64_t size = file_.Size();
    if (blockSize_ == 0 || size <= kHeaderSize) return 0;
    return static_cast<std::int64_t>((size - kHeaderSize) / blockSize_);
}

void TBlobFile::CheckStrict() const {
    const std::int32_t firstFree = GetLE<std::int32_t>(&header_[25]);
    if (firstFree != 0 && (firstFree < 1 || firstFree > BlockCount())) file_.Fail(TABULA_HEADERCORRUPT);
}

void TBlobFile::WriteHeader() {
    AdvanceChangeCounter(&header_[0]);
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
    if (blockSize_ != 0 && size > kHeaderSize && (size - kHeaderSize) % blockSize_ != 0) {
        report("BLOB blocks not aligned on even block size boundaries");
        if (repair) file_.SetSize(size - (size - kHeaderSize) % blockSize_);
    }
    const std::int64_t blocks = BlockCount();
    if (GetLE<std::int32_t>(&header_[29]) != blocks + 1) {
        report("Physical BLOB block count not correct");
        if (repair) PutLE<std::int32_t>(&header_[29], static_cast<std::int32_t>(blocks + 1));
    }
    const std::int32_t firstFree = GetLE<std::int32_t>(&header_[25]);
    if (firstFree < 0 || firstFree > blocks) {
        report("Invalid free BLOB block pointer in header");
        if (repair) PutLE<std::int32_t>(&header_[25], 0);
    }
    if (repair && !clean) WriteHeader();
    return clean;
}

void TBlobFile::WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                             const TablePassword* password) {
    WriteHeaderImage(file, NewHeader(engineSignature), password);
}

}  // namespace db
