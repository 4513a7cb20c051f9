// Field type codes and the 768-byte field definition record of a table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace db {

// Base type codes.
enum FieldTypeCode : std::uint8_t {
    kTypeUnknown = 0,
    kTypeString = 1,
    kTypeDate = 2,
    kTypeBlob = 3,
    kTypeBoolean = 4,
    kTypeSmallInt = 5,
    kTypeInteger = 6,
    kTypeFloat = 7,
    kTypeBCD = 8,
    kTypeBytes = 9,
    kTypeTime = 10,
    kTypeTimestamp = 11,
    kTypeWord = 12,
    kTypeVarBytes = 15,
    kTypeLargeInt = 18,
};

// Subtype codes.
enum FieldSubtypeCode : std::uint8_t {
    kSubtypeNone = 0,
    kSubtypeCurrency = 21,
    kSubtypeMemo = 22,
    kSubtypeGraphic = 26,
    kSubtypeAutoInc = 29,
    kSubtypeFixedChar = 31,
    kSubtypeWideString = 32,
    kSubtypeGuid = 50,
    kSubtypeHash = 100,
};

inline constexpr std::size_t kFieldDefinitionSize = 768;
inline constexpr int kMaxFields = 1024;
inline constexpr int kMaxBlobFields = 128;
inline constexpr int kMaxFieldNameLength = 60;
inline constexpr int kMaxStringSize = 512;
inline constexpr int kMaxWideStringSize = 256;
inline constexpr int kFirstSlotOffset = 25;
inline constexpr int kMaxRecordLength = 65535;  // a record must stay below this

// Pseudo field numbers.
inline constexpr int kRecordIdField = -1;
inline constexpr int kRecordHashField = -2;
inline constexpr int kRecordIdOffset = 5;
inline constexpr int kRecordHashOffset = 9;

// One field definition, held as its stored 768 bytes. Integers are
// little-endian and unsigned; a text is a length byte followed by up to its
// capacity in characters, the rest zero.
//
//   offset  bytes  field
//        0    2    field number, 1-based, equal to the position in the table
//                  (the pseudo fields, never stored, use -1 and -2)
//        2   61    name: up to 60 characters
//       63  101    description: up to 100 characters
//      164    1    base type code (FieldTypeCode)
//      165    1    subtype code (FieldSubtypeCode)
//      166    2    declared size: characters of a string, bytes of Bytes and
//                  VarBytes, precision of a BCD; 0 for fixed-width types
//      168    1    declared decimals; non-zero only for BCD
//      169    2    physical width of the field's data bytes (PhysicalWidthOf)
//      171    1    physical decimals, a copy of the declared decimals
//      172    2    offset of the field's slot (its null flag) in the record
//      174    1    required: 1 = a value must be present
//      175    1    character case: 0 unchanged, 1 lower, 2 upper
//      176  101    minimum value as text, empty = none
//      277  101    maximum value as text
//      378  101    default value as text (may be CURRENT_DATE, CURRENT_TIME,
//                  CURRENT_TIMESTAMP)
//      479    1    compression level of BLOB data: 0 none, else 1..9
//   From 480 on, result sets and run-time data only; a table stores zeros
//   there and a loaded table ignores what it finds (ClearRunTimePart):
//      480    1    computed: 1 = calculated, no slot in the stored record
//      481    4    the writer's reference to the parsed expression
//      485    1    hidden: 1 = not a column of the result
//      486  101    origin text of a result column
//      587    2    number of the source field
//      589    2    position found by a name lookup
//      591  101    source database directory
//      692   76    reserved, zero
class TFieldDefinition {
public:
    TFieldDefinition() { bytes_.fill(0); }

    std::uint8_t* Data() { return bytes_.data(); }
    const std::uint8_t* Data() const { return bytes_.data(); }

    int Number() const;  // 1-based; -1 and -2 for the pseudo fields
    void SetNumber(int number);
    std::string Name() const;  // cut to 60 characters
    void SetName(const std::string& name);
    // The name's length byte as stored, which a damaged file may set beyond 60.
    int StoredNameLength() const { return bytes_[kNameOffset]; }
    std::string Description() const;
    void SetDescription(const std::string& text);
    std::uint8_t Type() const { return bytes_[164]; }
    void SetType(std::uint8_t type) { bytes_[164] = type; }
    std::uint8_t Subtype() const { return bytes_[165]; }
    void SetSubtype(std::uint8_t subtype) { bytes_[165] = subtype; }
    int DeclaredSize() const;
    void SetDeclaredSize(int size);
    int DeclaredDecimals() const { return bytes_[168]; }
    void SetDeclaredDecimals(int decimals) { bytes_[168] = static_cast<std::uint8_t>(decimals); }
    int PhysicalWidth() const;
    void SetPhysicalWidth(int width);
    int PhysicalDecimals() const { return bytes_[171]; }
    void SetPhysicalDecimals(int decimals) { bytes_[171] = static_cast<std::uint8_t>(decimals); }
    int SlotOffset() const;
    void SetSlotOffset(int offset);
    bool Required() const { return bytes_[174] != 0; }
    void SetRequired(bool required) { bytes_[174] = required ? 1 : 0; }
    int CharCase() const { return bytes_[175]; }  // 0 unchanged, 1 lower, 2 upper
    void SetCharCase(int charCase) { bytes_[175] = static_cast<std::uint8_t>(charCase); }
    std::string MinimumText() const;
    void SetMinimumText(const std::string& text);
    std::string MaximumText() const;
    void SetMaximumText(const std::string& text);
    std::string DefaultText() const;
    void SetDefaultText(const std::string& text);
    int Compression() const { return bytes_[479]; }
    void SetCompression(int level) { bytes_[479] = static_cast<std::uint8_t>(level); }
    bool Computed() const { return bytes_[480] != 0; }
    // Result-set attributes.
    bool Hidden() const { return bytes_[485] != 0; }
    void SetHidden(bool hidden) { bytes_[485] = hidden ? 1 : 0; }
    std::string Origin() const;
    void SetOrigin(const std::string& origin);
    int SourceFieldNumber() const;
    void SetSourceFieldNumber(int number);
    std::string SourceDirectory() const;
    void SetSourceDirectory(const std::string& directory);

    bool IsBlob() const { return Type() == kTypeBlob; }
    bool IsStringLike() const;  // String, Bytes, VarBytes: a declared size is required
    bool IsPseudo() const { return Number() < 0; }
    // The largest declared size of a string-like field: 256 for wide strings.
    int MaxDeclaredSize() const;
    // Width and decimals recomputed from type, subtype and declared size.
    void ComputePhysicalWidth();

    // Offsets 480 on are run-time and result-set data; a table stores zeros.
    void ClearRunTimePart();

private:
    static constexpr std::size_t kNameOffset = 2;
    static constexpr std::size_t kRunTimePartOffset = 480;
    std::array<std::uint8_t, kFieldDefinitionSize> bytes_;
};

// The physical width of a field of this type, subtype and declared size.
int PhysicalWidthOf(std::uint8_t type, std::uint8_t subtype, int declaredSize);

// The two pseudo fields every table has.
const TFieldDefinition& RecordIdDefinition();
const TFieldDefinition& RecordHashDefinition();

// Assigns the slot offsets of the stored fields in number order and returns
// the physical record length. Raises 9498 for a 129th BLOB field and 9477
// when the record would reach 65 535 bytes. table names the table in errors.
int LayoutFields(std::vector<TFieldDefinition>& fields, const std::string& table);
// The running offset after the stored fields, before rounding (no checks).
int UnroundedRecordEnd(const std::vector<TFieldDefinition>& fields);
inline int RoundUpTo8(int n) { return (n + 7) / 8 * 8; }

// First character of a field or index name: A-Z, a-z, "_" or a byte 128-254.
bool ValidNameStart(const std::string& name);

// The display name of a type, as the field-type table gives it ("String",
// "FixedChar", ..., "LargeInt"); "Unknown" for code 0.
std::string FieldTypeName(std::uint8_t type, std::uint8_t subtype);
// The type and subtype of a display name, ignoring case ("WideString" for
// the wide string); false when the name is unknown.
bool FieldTypeFromName(const std::string& name, std::uint8_t& type, std::uint8_t& subtype);

}  // namespace db
