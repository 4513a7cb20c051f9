#include "db/engine/table_data_file.h"

#include <cstring>

#include "base/text.h"
#include "db/engine/field_text.h"
#include "db/engine/table_locale.h"

namespace db {

namespace {

// The definitions as stored: 768 bytes each, in number order.
std::vector<std::uint8_t> FieldDefinitionArea(const FieldList& fields) {
    std::vector<std::uint8_t> area(kFieldDefinitionSize * fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        std::memcpy(area.data() + kFieldDefinitionSize * i, fields[i].Data(), kFieldDefinitionSize);
    return area;
}

}  // namespace

bool ValidDeclaredSize(const TFieldDefinition& f) {
    if (f.IsStringLike()) return f.DeclaredSize() <= f.MaxDeclaredSize();
    // A BCD field may hold its precision in the declared size.
    if (f.Type() == kTypeBCD) return f.DeclaredSize() <= 32;
    return f.DeclaredSize() == 0;
}

bool SlotsFollowLayout(const FieldList& fields, int recordLength) {
    int offset = kFirstSlotOffset;
    for (const TFieldDefinition& f : fields) {
        if (f.SlotOffset() != offset) return false;
        offset += f.PhysicalWidth() + 1;
    }
    const int length = RoundUpTo8(offset);
    return length == recordLength && length < kMaxRecordLength;
}

bool DuplicateFieldName(const FieldList& fields, std::size_t index) {
    const std::string name = base::Trim(fields[index].Name());
    for (std::size_t j = 0; j < fields.size(); ++j)
        if (j != index && base::SameText(base::Trim(fields[j].Name()), name)) return true;
    return false;
}

void TTableDataFile::ReadHeaderImage() {
    header_.Clear();
    file_.Read(0, header_.Data(), kHeaderSize);
}

void TTableDataFile::Load(const EngineSettings& settings, const PasswordLookup& passwords) {
    fields_.clear();
    password_.reset();
    engineSignature_ = settings.EngineSignature;
    ReadHeaderImage();
    if (const std::uint16_t e = CheckVersionAndSignature(header_.Version(), header_.Signature(), engineSignature_))
        file_.Fail(e);
    const int count = header_.FieldCount();
    if (count > kMaxFields) file_.Fail(TABULA_HEADERCORRUPT);
    if (header_.Encrypted() == 1) password_ = passwords(header_.CheckValue());

    std::vector<std::uint8_t> area(kFieldDefinitionSize * static_cast<std::size_t>(count));
    if (!area.empty()) file_.Read(kHeaderSize, area.data(), area.size());
    if (password_) password_->Cipher.Decipher(area.data(), area.size());
    fields_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::memcpy(fields_[i].Data(), area.data() + kFieldDefinitionSize * i, kFieldDefinitionSize);
        fields_[i].ClearRunTimePart();  // run-time data of whoever wrote the file
        // The stored width is not trusted: writers disagree on it, and the
        // layout follows from type, subtype and declared size alone.
        fields_[i].ComputePhysicalWidth();
    }
    fieldsChanged_ = false;
    headerChanged_ = false;
    loadedRecordLength_ = header_.RecordLength();
    loadedFieldCount_ = header_.FieldCount();
}

void TTableDataFile::CheckLayoutUnchanged() const {
    if (header_.RecordLength() != loadedRecordLength_ || header_.FieldCount() != loadedFieldCount_)
        file_.Fail(TABULA_HEADERCORRUPT);
}

bool TTableDataFile::ReloadHeader() {
    const std::int32_t before = header_.ChangeCounter();
    ReadHeaderImage();
    headerChanged_ = false;
    return header_.ChangeCounter() != before;
}

void TTableDataFile::CheckStrict() const {
    if (!IsLocaleInstalled(header_.LocaleId())) file_.Fail(TABULA_CANNOTLOADLDDRV);
    if (header_.FieldCount() != fields_.size()) file_.Fail(TABULA_HEADERCORRUPT);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const TFieldDefinition& f = fields_[i];
        const std::string name = f.Name();
        bool ok = f.Data()[2] <= kMaxFieldNameLength && ValidNameStart(name) && !DuplicateFieldName(fields_, i);
        for (std::size_t j = 0; ok && j < fields_.size(); ++j)
            if (j != i && fields_[j].Number() == f.Number()) ok = false;
        ok = ok && f.Type() != kTypeUnknown && ValidDeclaredSize(f) &&
             ValidateValueText(f.DefaultText(), f.Type(), f.Subtype()) &&
             ValidateValueText(f.MinimumText(), f.Type(), f.Subtype()) &&
             ValidateValueText(f.MaximumText(), f.Type(), f.Subtype()) &&
             (f.DeclaredDecimals() == 0 || f.Type() == kTypeBCD) && f.Number() == static_cast<int>(i + 1);
        if (!ok) file_.Fail(TABULA_HEADERCORRUPT);
    }
    if (!SlotsFollowLayout(fields_, header_.RecordLength())) file_.Fail(TABULA_HEADERCORRUPT);
    const std::uint64_t length = header_.RecordLength();
    const std::uint64_t size = file_.Size();
    const std::uint64_t first = FirstRecordOffset();
    const std::uint64_t area = size > first ? size - first : 0;
    if (area % length != 0) file_.Fail(TABULA_HEADERCORRUPT);
    const std::uint64_t records = area / length;
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(header_.NextRecordNumber())) != records + 1)
        file_.Fail(TABULA_HEADERCORRUPT);
    if (header_.FirstFree() < 0 || header_.FirstFree() > PhysicalRecordCount()) file_.Fail(TABULA_HEADERCORRUPT);
}

bool TTableDataFile::VerifyHeader(bool repair, const VerifyLog& log) {
    bool clean = true;
    const std::string fixed = repair ? " in table header, error fixed" : " in table header";
    auto report = [&](const std::string& message) {
        clean = false;
        if (log) log(message);
    };
    int offset = kFirstSlotOffset;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        TFieldDefinition& f = fields_[i];
        const int n = static_cast<int>(i + 1);
        if (base::Trim(f.Name()).empty()) {
            report("Invalid field name (blank) for field # " + base::IntToStr(n) + fixed);
            if (repair) f.SetName("Repaired_Fld" + base::IntToStr(n));
        }
        if (!ValidNameStart(f.Name())) {
            report("Invalid field name (first character) for field " + f.Name() + fixed);
            if (repair) f.SetName(("_" + f.Name()).substr(0, kMaxFieldNameLength));
        }
        if (f.Data()[2] > kMaxFieldNameLength) {
            report("Invalid field name (too long) for field " + f.Name() + fixed);
            if (repair) f.SetName(f.Name());
        }
        if (DuplicateFieldName(fields_, i)) {
            report("Invalid field name (duplicate) for field " + f.Name() + fixed);
            if (repair) f.SetName((base::IntToStr(n) + f.Name()).substr(0, kMaxFieldNameLength));
        }
        if (f.Type() == kTypeUnknown)
            report("Invalid field data type (Unknown) for field " + f.Name() +
                   (repair ? " in table header, error cannot be fixed" : " in table header"));
        if (f.IsStringLike() && (f.DeclaredSize() == 0 || f.DeclaredSize() > f.MaxDeclaredSize())) {
            const int size = f.DeclaredSize();
            const std::string head = "Invalid field length for field " + f.Name() + " in table header (" +
                                     base::IntToStr(size) + ")";
            if (!repair) report(head);
            else if (size == 0) report(head + ", error cannot be fixed");
            else {
                report(head + ", error fixed");
                f.SetDeclaredSize(f.MaxDeclaredSize());
            }
        } else if (!f.IsStringLike() && !ValidDeclaredSize(f)) {
            report("Invalid field length for field " + f.Name() + fixed);
            if (repair) f.SetDeclaredSize(0);
        }
        if (!ValidateValueText(f.DefaultText(), f.Type(), f.Subtype())) {
            report("Invalid default value for field " + f.Name() + fixed);
            if (repair) f.SetDefaultText("");
        }
        if (!ValidateValueText(f.MinimumText(), f.Type(), f.Subtype())) {
            report("Invalid minimum value for field " + f.Name() + fixed);
            if (repair) f.SetMinimumText("");
        }
        if (!ValidateValueText(f.MaximumText(), f.Type(), f.Subtype())) {
            report("Invalid maximum value for field " + f.Name() + fixed);
            if (repair) f.SetMaximumText("");
        }
        if (f.DeclaredDecimals() != 0 && f.Type() != kTypeBCD) {
            report("Invalid field decimals for field " + f.Name() + fixed);
            if (repair) f.SetDeclaredDecimals(0);
        }
        if (repair) f.ComputePhysicalWidth();
        const int width = PhysicalWidthOf(f.Type(), f.Subtype(), f.DeclaredSize());
        if (f.SlotOffset() != offset) {
            report("Invalid field offset for field " + f.Name() + fixed);
            if (repair) f.SetSlotOffset(offset);
        }
        if (f.Number() != n) {
            report("Invalid field number for field " + f.Name() + fixed);
            if (repair) f.SetNumber(n);
        }
        offset += width + 1;
    }
    const int length = RoundUpTo8(offset);
    if (length != header_.RecordLength()) {
        // A layout of 65 535 bytes or more has no record length to store.
        const bool fixable = length < kMaxRecordLength;
        report(std::string("Invalid physical record length in table header") +
               (!repair ? "" : fixable ? ", error fixed" : ", error cannot be fixed"));
        if (repair && fixable) header_.SetRecordLength(static_cast<std::uint16_t>(length));
    }
    const std::uint64_t size = file_.Size();
    const std::uint64_t first = FirstRecordOffset();
    std::uint64_t area = size > first ? size - first : 0;
    const std::uint64_t recordLength = header_.RecordLength() ? header_.RecordLength() : static_cast<std::uint64_t>(length);
    if (area % recordLength != 0) {
        report(std::string("Physical records not aligned on even record size boundaries") + (repair ? ", error fixed" : ""));
        if (repair) {
            area -= area % recordLength;
            file_.SetSize(first + area);
        }
    }
    const std::uint64_t records = area / recordLength;
    if (static_cast<std::int64_t>(header_.NextRecordNumber()) != static_cast<std::int64_t>(records + 1)) {
        report(std::string("Physical record count not correct") + (repair ? ", error fixed" : ""));
        if (repair) header_.SetNextRecordNumber(static_cast<std::int32_t>(records + 1));
    }
    if (header_.FirstFree() < 0 || header_.FirstFree() > static_cast<std::int64_t>(records)) {
        report(std::string("Invalid next free record pointer") + (repair ? ", error fixed" : ""));
        if (repair) header_.SetFirstFree(0);
    }
    int blobs = 0;
    for (const TFieldDefinition& f : fields_) blobs += f.IsBlob() ? 1 : 0;
    if (blobs != header_.BlobFieldCount()) {
        report(std::string("Invalid BLOB field count in table header") + (repair ? ", error fixed" : ""));
        if (repair) header_.SetBlobFieldCount(static_cast<std::int16_t>(blobs));
    }
    if (repair) {
        header_.SetVersion(kTableVersion);
        header_.SetFirstFree(0);
        fieldsChanged_ = true;
        WriteFieldDefinitions();
        WriteHeader();
    }
    return clean;
}

void TTableDataFile::MarkHeaderChanged() {
    AdvanceChangeCounter(header_.Data());
    headerChanged_ = true;
}

void TTableDataFile::WriteHeader() {
    AdvanceChangeCounter(header_.Data());
    header_.StampLastUpdate();
    file_.Write(0, header_.Data(), kHeaderSize);
    headerChanged_ = false;
}

void TTableDataFile::WriteHeaderIfChanged() {
    if (headerChanged_) WriteHeader();
}

void TTableDataFile::WriteFieldDefinitions() {
    if (!fieldsChanged_) return;
    std::vector<std::uint8_t> area = FieldDefinitionArea(fields_);
    if (password_) password_->Cipher.Encipher(area.data(), area.size());
    if (!area.empty()) file_.Write(kHeaderSize, area.data(), area.size());
    fieldsChanged_ = false;
}

void TTableDataFile::ReadRecords(std::int32_t recordNumber, std::int32_t count, std::uint8_t* buffer) const {
    if (recordNumber < 1 || count < 1) file_.Fail(TABULA_FILECORRUPT);
    const std::size_t length = static_cast<std::size_t>(RecordLength());
    file_.Read(RecordOffset(recordNumber), buffer, length * static_cast<std::size_t>(count));
    if (password_)
        for (std::int32_t i = 0; i < count; ++i) password_->Cipher.Decipher(buffer + length * i, length);
}

void TTableDataFile::WriteRecord(std::int32_t recordNumber, const std::uint8_t* record) const {
    if (recordNumber < 1) file_.Fail(TABULA_FILECORRUPT);
    const std::size_t length = static_cast<std::size_t>(RecordLength());
    if (!password_) {
        file_.Write(RecordOffset(recordNumber), record, length);
        return;
    }
    std::vector<std::uint8_t> copy(record, record + length);
    password_->Cipher.Encipher(copy.data(), copy.size());
    file_.Write(RecordOffset(recordNumber), copy.data(), copy.size());
}

void TTableDataFile::WriteNewFile(const TEngineFile& file, const TDataHeader& header, const FieldList& fields,
                                  const TablePassword* password) {
    file.Write(0, header.Data(), kHeaderSize);
    std::vector<std::uint8_t> area = FieldDefinitionArea(fields);
    if (password) password->Cipher.Encipher(area.data(), area.size());
    if (!area.empty()) file.Write(kHeaderSize, area.data(), area.size());
}

}  // namespace db
