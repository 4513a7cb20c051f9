// A table's data file: header, field definitions and physical records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/data_header.h"
#include "db/engine/engine_file.h"
#include "db/engine/engine_settings.h"
#include "db/engine/record_image.h"
#include "db/engine/table_header_rules.h"

namespace db {

// Finds the session password whose cipher deciphers the check value to its
// digest; raises 10498 when there is none.
using PasswordLookup = std::function<std::shared_ptr<const TablePassword>(const Digest& checkValue)>;

class TTableDataFile {
public:
    explicit TTableDataFile(TableErrorSite site, platform::Environment& environment = platform::SystemEnvironment())
        : file_(std::move(site), environment) {}

    TEngineFile& File() { return file_; }
    const TEngineFile& File() const { return file_; }

    // Reads and checks the header (version, signature, field count), finds
    // the password of an encrypted table, and reads the field definitions.
    void Load(const EngineSettings& settings, const PasswordLookup& passwords);
    // Reads the header again; true when its change counter moved.
    bool ReloadHeader();
    // The strict checks made when a table is opened for normal use: 15878 for
    // a locale that is not installed, 8961 when the header no longer has the
    // loaded field count or breaks a rule (table_header_rules.h).
    void CheckStrict() const;
    // 8961 when a reloaded header no longer matches the record layout
    // loaded with the field definitions (the table was restructured).
    void CheckLayoutUnchanged() const;
    // Checks header and field definitions against the rules; with repair,
    // fixes what can be fixed and writes the result. True when nothing was
    // wrong.
    bool VerifyHeader(bool repair, const VerifyLog& log);

    TDataHeader& Header() { return header_; }
    const TDataHeader& Header() const { return header_; }
    const FieldList& Fields() const { return fields_; }
    const TablePassword* Password() const { return password_.get(); }
    std::shared_ptr<const TablePassword> SharedPassword() const { return password_; }

    int RecordLength() const { return header_.RecordLength(); }
    std::uint64_t FirstRecordOffset() const { return kHeaderSize + kFieldDefinitionSize * header_.FieldCount(); }
    std::int32_t PhysicalRecordCount() const { return header_.NextRecordNumber() - 1; }
    std::uint64_t RecordOffset(std::int32_t recordNumber) const {
        return FirstRecordOffset() + static_cast<std::uint64_t>(recordNumber - 1) * RecordLength();
    }

    // Header writes: the change counter goes up by one, the last update
    // becomes now. WriteHeaderIfChanged writes only after MarkHeaderChanged.
    void WriteHeader();
    void WriteHeaderIfChanged();
    void MarkHeaderChanged();
    bool HeaderChanged() const { return headerChanged_; }
    void WriteFieldDefinitions();

    // Reads count records from recordNumber on into buffer (count × record
    // length bytes), deciphered; 9217 when the file ends first.
    void ReadRecords(std::int32_t recordNumber, std::int32_t count, std::uint8_t* buffer) const;
    // Writes one record image (enciphered on the way when encrypted).
    void WriteRecord(std::int32_t recordNumber, const std::uint8_t* record) const;

    // Writes a new file: header and field definitions (enciphered with the
    // password when there is one).
    static void WriteNewFile(const TEngineFile& file, const TDataHeader& header, const FieldList& fields,
                             const TablePassword* password);

private:
    void ReadHeaderImage();

    TEngineFile file_;
    TDataHeader header_;
    FieldList fields_;
    std::shared_ptr<const TablePassword> password_;
    std::string engineSignature_;
    bool headerChanged_ = false;
    bool fieldsChanged_ = false;
    std::uint16_t loadedRecordLength_ = 0;
    std::uint16_t loadedFieldCount_ = 0;
};

}  // namespace db
