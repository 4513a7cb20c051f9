/*
 * Reads and writes a table's data file: the header at offset 0, the field definition area after
 * it, and the fixed-length records after that. Load must run before the other members, since it
 * sets the password, fields and loaded layout they use. With a password, the field area is
 * enciphered as a single buffer and each record as its own buffer. Every read and write keeps
 * those same boundaries so the cipher chains match.
 */
#include "db/engine/table_data_file.h"

#include <cstring>

#include "db/engine/table_locale.h"

namespace db {

namespace {

// The definitions as stored: 768 bytes each, in number order.
std::vector<std::uint8_t> FieldDefinitionArea(const FieldList& fields) {
    // Field i sits at kFieldDefinitionSize × i, so the definitions lie back to back with no gap.
    std::vector<std::uint8_t> area(kFieldDefinitionSize * fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        std::memcpy(area.data() + kFieldDefinitionSize * i, fields[i].Data(), kFieldDefinitionSize);
    return area;
}

}  // namespace

void TTableDataFile::ReadHeaderImage() {
    header_.Clear();
    file_.Read(0, header_.Data(), kHeaderSize);
}

void TTableDataFile::Load(const EngineSettings& settings, const PasswordLookup& passwords) {
    fields_.clear();
    password_.reset();
    engineSignature_ = settings.EngineSignature;
    ReadHeaderImage();
    // A nonzero result is the error code the load fails with.
    if (const std::uint16_t e = CheckVersionAndSignature(header_.Version(), header_.Signature(), engineSignature_))
        file_.Fail(e);
    const int count = header_.FieldCount();
    // The count is bounded before it sizes the area read below.
    if (count > kMaxFields) file_.Fail(TABULA_HEADERCORRUPT);
    // Only an Encrypted value of exactly 1 looks up a password. The lookup raises when no session
    // password matches, so Load stops there.
    if (header_.Encrypted() == 1) password_ = passwords(header_.CheckValue());

    std::vector<std::uint8_t> area(kFieldDefinitionSize * static_cast<std::size_t>(count));
    if (!area.empty()) file_.Read(kHeaderSize, area.data(), area.size());
    // The whole area is deciphered as one chain, matching how WriteFieldDefinitions and
    // WriteNewFile encipher it.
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
    // The record length and field count of this load are kept for CheckLayoutUnchanged to compare
    // against after a reload.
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
    // A reload drops any pending MarkHeaderChanged, so WriteHeaderIfChanged writes nothing until
    // the header is marked again.
    headerChanged_ = false;
    return header_.ChangeCounter() != before;
}

void TTableDataFile::CheckStrict() const {
    if (!IsLocaleInstalled(header_.LocaleId())) file_.Fail(TABULA_CANNOTLOADLDDRV);
    // fields_ was sized from the field count at load, so a different count in the current header
    // fails here before any rule is checked.
    if (header_.FieldCount() != fields_.size() || !HeaderFollowsRules(header_, fields_, file_))
        file_.Fail(TABULA_HEADERCORRUPT);
}

bool TTableDataFile::VerifyHeader(bool repair, const VerifyLog& log) {
    const bool clean = ApplyHeaderRules(header_, fields_, file_, repair, log);
    if (repair) {
        // A repair also sets the current version and clears the first-free pointer. fieldsChanged_
        // is set so the definitions are written even when no rule changed them.
        header_.SetVersion(kTableVersion);
        header_.SetFirstFree(0);
        fieldsChanged_ = true;
        WriteFieldDefinitions();
        WriteHeader();
    }
    return clean;
}

void TTableDataFile::MarkHeaderChanged() {
    // The counter moves when the change is marked, before anything is written.
    header_.AdvanceChangeCounter();
    headerChanged_ = true;
}

void TTableDataFile::WriteHeader() {
    header_.AdvanceChangeCounter();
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
    // A table with no fields writes nothing past the header.
    if (!area.empty()) file_.Write(kHeaderSize, area.data(), area.size());
    fieldsChanged_ = false;
}

void TTableDataFile::ReadRecords(std::int32_t recordNumber, std::int32_t count, std::uint8_t* buffer) const {
    if (recordNumber < 1 || count < 1) file_.Fail(TABULA_FILECORRUPT);
    const std::size_t length = static_cast<std::size_t>(RecordLength());
    // Records lie back to back: record 5 with a 40-byte length starts 160 bytes past
    // FirstRecordOffset.
    file_.Read(RecordOffset(recordNumber), buffer, length * static_cast<std::size_t>(count));
    // Each record is deciphered separately, since each was enciphered as its own chain in
    // WriteRecord.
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
    // The caller's image is copied so it stays plain.
    std::vector<std::uint8_t> copy(record, record + length);
    password_->Cipher.Encipher(copy.data(), copy.size());
    file_.Write(RecordOffset(recordNumber), copy.data(), copy.size());
}

void TTableDataFile::WriteNewFile(const TEngineFile& file, const TDataHeader& header, const FieldList& fields,
                                  const TablePassword* password) {
    // The header is written as it is and never enciphered; only the field area after it is.
    file.Write(0, header.Data(), kHeaderSize);
    std::vector<std::uint8_t> area = FieldDefinitionArea(fields);
    if (password) password->Cipher.Encipher(area.data(), area.size());
    if (!area.empty()) file.Write(kHeaderSize, area.data(), area.size());
}

}  // namespace db
