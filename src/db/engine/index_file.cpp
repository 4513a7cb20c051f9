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

std::string TIndexFile::DefinitionProblem(std::size_t slot, const FieldList& fields) const {
    const std::uint8_t* d = Definition(slot);
    const std::string name = GetShortString(d, 60);
    if (slot == 0) {
        if (d[0] != 0 || d[128] == 0 || GetLE<std::int16_t>(d + kKeyFieldsOffset) == 0)
            return "Invalid primary index definition";
    } else if (d[0] > 60) {
        return "Invalid index name (too long) for index " + name;
    } else if (!ValidNameStart(name)) {
        return "Invalid index definition for index " + name;
    } else {
        for (std::size_t other = 1; other <= static_cast<std::size_t>(SecondaryIndexCount()); ++other)
            if (other != slot && base::SameText(GetShortString(Definition(other), 60), name))
                return "Invalid index definition for index " + name;
    }
    const int keys = d[kKeyCountOffset];
    if (keys < 1 || keys > kMaxKeyFields)
        return "Invalid key field count of " + base::IntToStr(keys) + " for index " + name;
    int keySize = 0;
    for (int k = 0; k < keys; ++k) {
        const int number = GetLE<std::int16_t>(d + kKeyFieldsOffset + 2 * k);
        int width = 0;
        if (number == kRecordIdField) width = 4;
        else if (number == kRecordHashField) width = 16;
        else if (number >= 1 && number <= static_cast<int>(fields.size()) && !fields[number - 1].IsBlob())
            width = fields[number - 1].Type() == kTypeBCD ? 8 : fields[number - 1].PhysicalWidth();
        else
            return "Invalid field number " + base::IntToStr(number) + " in index " + name;
        keySize += width + 1;
    }
    const int usable = static_cast<int>(pageSize_) - kPageOverhead;
    if (keySize < 1 || keySize > kMaxKeySize || keySize > usable / 3)
        return "Invalid key size of " + base::IntToStr(keySize) + " for index " + name;
    if (!ValidPage(GetLE<std::int32_t>(&header_[34 + 4 * slot]))) return "Invalid root page pointer for index " + name;
    if (!ValidPage(GetLE<std::int32_t>(&header_[162 + 4 * slot])))
        return "Invalid data root page pointer for index " + name;
    return "";
}

namespace {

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

void TIndexFile::CheckStrict(const FieldList& fields) const {
    if (SecondaryIndexCount() > kMaxSecondaryIndexes) file_.Fail(TABULA_HEADERCORRUPT);  // the reload may differ
    const std::int32_t firstFree = GetLE<std::int32_t>(&header_[25]);
    if (firstFree != 0 && (firstFree < 1 || firstFree > PageCount())) file_.Fail(TABULA_HEADERCORRUPT);
    for (std::size_t slot = 0; slot <= static_cast<std::size_t>(SecondaryIndexCount()); ++slot)
        if (!DefinitionProblem(slot, fields).empty()) file_.Fail(TABULA_HEADERCORRUPT);
    if (!TextSlotSound(Definition(kTextIndexSlot), fields) ||
        !ValidPage(GetLE<std::int32_t>(&header_[34 + 4 * kTextIndexSlot])) ||
        !ValidPage(GetLE<std::int32_t>(&header_[162 + 4 * kTextIndexSlot])))
        file_.Fail(TABULA_HEADERCORRUPT);
}

bool TIndexFile::Verify(const FieldList& fields, const VerifyLog& log) const {
    bool clean = true;
    const int count = std::min(SecondaryIndexCount(), kMaxSecondaryIndexes);
    for (std::size_t slot = 0; slot <= static_cast<std::size_t>(count); ++slot) {
        const std::string problem = DefinitionProblem(slot, fields);
        if (problem.empty()) continue;
        clean = false;
        if (log) log(problem);
    }
    if (!TextSlotSound(Definition(kTextIndexSlot), fields)) {
        clean = false;
        if (log) log("Invalid or corrupt text indexing parameters in index");
    }
    return clean;
}

void TIndexFile::WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                              const TablePassword* password) {
    WriteHeaderImage(file, NewHeader(engineSignature), password);
    std::array<std::uint8_t, kIndexDefinitionArea> area{};
    std::uint8_t* primary = area.data();
    primary[128] = 1;
    primary[kKeyCountOffset] = 1;
    PutLE<std::int16_t>(primary + kKeyFieldsOffset, static_cast<std::int16_t>(kRecordIdField));
    PutShortString(area.data() + kTextIndexSlot * kIndexDefinitionSize, 60, "Sys Text");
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
    PutLE<std::int32_t>(&header_[0], GetLE<std::int32_t>(&header_[0]) + 1);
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
