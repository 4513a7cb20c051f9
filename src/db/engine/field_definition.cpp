/*
 * Accessors read and write fixed offsets of the 768-byte definition through the little-endian and
 * short-string helpers, and the layout helpers turn a table's definitions into slot offsets and a
 * record length. The two pseudo field definitions are each built once on first use. One table of
 * display names serves both type-name lookups, and the order of its rows decides which entry is
 * found.
 */
#include "db/engine/field_definition.h"

#include "base/text.h"
#include "db/engine/engine_error.h"
#include "db/engine/little_endian.h"

namespace db {

int TFieldDefinition::Number() const {
    // Stored numbers are unsigned; only the pseudo fields use -1 and -2.
    const std::uint16_t n = GetLE<std::uint16_t>(&bytes_[0]);
    // 0xFFFF gives -1 and 0xFFFE gives -2, while 0xFFFD stays 65533.
    return n >= 0xFFFE ? static_cast<std::int16_t>(n) : n;
}
// Negative numbers wrap when cast, so -1 is stored as 0xFFFF, which Number turns back into -1.
void TFieldDefinition::SetNumber(int n) { PutLE<std::uint16_t>(&bytes_[0], static_cast<std::uint16_t>(n)); }
std::string TFieldDefinition::Name() const { return GetShortString(&bytes_[kNameOffset], kMaxFieldNameLength); }
void TFieldDefinition::SetName(const std::string& name) {
    PutShortString(&bytes_[kNameOffset], kMaxFieldNameLength, name);
}
// A 100-character text with its length byte takes bytes 63 to 163, and the type code follows at
// 164.
std::string TFieldDefinition::Description() const { return GetShortString(&bytes_[63], 100); }
void TFieldDefinition::SetDescription(const std::string& t) { PutShortString(&bytes_[63], 100, t); }
int TFieldDefinition::DeclaredSize() const { return GetLE<std::uint16_t>(&bytes_[166]); }
void TFieldDefinition::SetDeclaredSize(int s) { PutLE<std::uint16_t>(&bytes_[166], static_cast<std::uint16_t>(s)); }
int TFieldDefinition::PhysicalWidth() const { return GetLE<std::uint16_t>(&bytes_[169]); }
void TFieldDefinition::SetPhysicalWidth(int w) { PutLE<std::uint16_t>(&bytes_[169], static_cast<std::uint16_t>(w)); }
int TFieldDefinition::SlotOffset() const { return GetLE<std::uint16_t>(&bytes_[172]); }
void TFieldDefinition::SetSlotOffset(int o) { PutLE<std::uint16_t>(&bytes_[172], static_cast<std::uint16_t>(o)); }
std::string TFieldDefinition::MinimumText() const { return GetShortString(&bytes_[176], 100); }
void TFieldDefinition::SetMinimumText(const std::string& t) { PutShortString(&bytes_[176], 100, t); }
std::string TFieldDefinition::MaximumText() const { return GetShortString(&bytes_[277], 100); }
void TFieldDefinition::SetMaximumText(const std::string& t) { PutShortString(&bytes_[277], 100, t); }
std::string TFieldDefinition::DefaultText() const { return GetShortString(&bytes_[378], 100); }
void TFieldDefinition::SetDefaultText(const std::string& t) { PutShortString(&bytes_[378], 100, t); }
std::string TFieldDefinition::Origin() const { return GetShortString(&bytes_[486], 100); }
void TFieldDefinition::SetOrigin(const std::string& t) { PutShortString(&bytes_[486], 100, t); }
int TFieldDefinition::SourceFieldNumber() const { return GetLE<std::uint16_t>(&bytes_[587]); }
void TFieldDefinition::SetSourceFieldNumber(int n) {
    PutLE<std::uint16_t>(&bytes_[587], static_cast<std::uint16_t>(n));
}
std::string TFieldDefinition::SourceDirectory() const { return GetShortString(&bytes_[591], 100); }
void TFieldDefinition::SetSourceDirectory(const std::string& t) { PutShortString(&bytes_[591], 100, t); }

bool TFieldDefinition::IsStringLike() const {
    return Type() == kTypeString || Type() == kTypeBytes || Type() == kTypeVarBytes;
}

int TFieldDefinition::MaxDeclaredSize() const {
    // A wide string allows 256 characters; every other type, Bytes included, gets 512.
    return Type() == kTypeString && Subtype() == kSubtypeWideString ? kMaxWideStringSize : kMaxStringSize;
}

void TFieldDefinition::ComputePhysicalWidth() {
    SetPhysicalWidth(PhysicalWidthOf(Type(), Subtype(), DeclaredSize()));
    // The physical decimals are always a plain copy of the declared decimals.
    SetPhysicalDecimals(DeclaredDecimals());
}

void TFieldDefinition::ClearRunTimePart() {
    // This zeroes bytes 480 to 767, which also clears the computed flag, so the field takes a slot
    // again in LayoutFields.
    std::fill(bytes_.begin() + kRunTimePartOffset, bytes_.end(), 0);
}

int PhysicalWidthOf(std::uint8_t type, std::uint8_t subtype, int declaredSize) {
    switch (type) {
    // A String of declared size 20 is 21 bytes wide; a wide string of 20 is 41 bytes wide.
    case kTypeString: return subtype == kSubtypeWideString ? declaredSize * 2 + 1 : declaredSize + 1;
    case kTypeDate:
    case kTypeInteger:
    case kTypeTime: return 4;
    case kTypeBlob:
    case kTypeFloat:
    case kTypeTimestamp:
    case kTypeLargeInt: return 8;
    case kTypeBoolean:
    case kTypeSmallInt:
    case kTypeWord: return 2;
    case kTypeBCD: return 34;
    }
    // A Bytes field declared as 16 is 16 bytes wide.
    return declaredSize;  // Bytes, VarBytes and anything unknown
}

namespace {

TFieldDefinition MakePseudo(int number, const char* name, std::uint8_t type, std::uint8_t subtype,
                            int width, int offset) {
    TFieldDefinition d;
    d.SetNumber(number);
    d.SetName(name);
    d.SetType(type);
    d.SetSubtype(subtype);
    // Only a Bytes pseudo field keeps a declared size; the integer one gets 0, like the other
    // fixed-width types.
    d.SetDeclaredSize(type == kTypeBytes ? width : 0);
    d.SetPhysicalWidth(width);
    d.SetSlotOffset(offset);
    return d;
}

}  // namespace

const TFieldDefinition& RecordIdDefinition() {
    // The ID takes bytes 5 to 8 and the hash takes bytes 9 to 24, so stored fields start at 25
    // (kFirstSlotOffset).
    static const TFieldDefinition d = MakePseudo(kRecordIdField, "RecordID", kTypeInteger, 0, 4, kRecordIdOffset);
    return d;
}

const TFieldDefinition& RecordHashDefinition() {
    static const TFieldDefinition d =
        MakePseudo(kRecordHashField, "RecordHash", kTypeBytes, kSubtypeHash, 16, kRecordHashOffset);
    return d;
}

int UnroundedRecordEnd(const std::vector<TFieldDefinition>& fields) {
    int offset = kFirstSlotOffset;
    for (const TFieldDefinition& f : fields)
        if (!f.Computed()) offset += f.PhysicalWidth() + 1;
    return offset;
}

int LayoutFields(std::vector<TFieldDefinition>& fields, const std::string& table) {
    int offset = kFirstSlotOffset;
    int blobs = 0;
    for (TFieldDefinition& f : fields) {
        if (f.Computed()) continue;
        // The count only rises for BLOB fields because of the &&, and the 129th one raises the
        // error.
        if (f.IsBlob() && ++blobs > kMaxBlobFields) {
            EngineErrorContext c;
            c.Table = table;
            c.Field = f.Name();
            throw ETabulaEngineError(TABULA_BLOBLIMIT, c);
        }
        f.SetSlotOffset(offset);
        offset += f.PhysicalWidth() + 1;
    }
    // An Integer (width 4) followed by a String of 10 (width 11) gives 25 + 5 = 30, then 30 + 12 =
    // 42, which is rounded up to 48.
    const int length = RoundUpTo8(offset);
    // The test is >=, so a length of exactly 65535 is refused as well.
    if (length >= kMaxRecordLength) {
        EngineErrorContext c;
        c.Table = table;
        throw ETabulaEngineError(TABULA_RECTOOBIG, c);
    }
    return length;
}

bool ValidNameStart(const std::string& name) {
    if (name.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    // Digits cannot start a name, and neither can byte 255.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

namespace {

struct TypeName {
    const char* name;
    std::uint8_t type, subtype;
};

// Both lookups take the first match, and each base type's subtype-0 row comes before its other
// rows, so the fallback in FieldTypeName returns the plain name of that type.
constexpr TypeName kTypeNames[] = {
    {"String", kTypeString, 0},         {"FixedChar", kTypeString, kSubtypeFixedChar},
    {"WideString", kTypeString, kSubtypeWideString}, {"GUID", kTypeString, kSubtypeGuid},
    {"Date", kTypeDate, 0},             {"BLOB", kTypeBlob, 0},
    {"Memo", kTypeBlob, kSubtypeMemo},  {"Graphic", kTypeBlob, kSubtypeGraphic},
    {"Boolean", kTypeBoolean, 0},       {"SmallInt", kTypeSmallInt, 0},
    {"Integer", kTypeInteger, 0},       {"AutoInc", kTypeInteger, kSubtypeAutoInc},
    {"Float", kTypeFloat, 0},           {"Currency", kTypeFloat, kSubtypeCurrency},
    {"BCD", kTypeBCD, 0},               {"Bytes", kTypeBytes, 0},
    {"Time", kTypeTime, 0},             {"Timestamp", kTypeTimestamp, 0},
    {"Word", kTypeWord, 0},             {"VarBytes", kTypeVarBytes, 0},
    {"LargeInt", kTypeLargeInt, 0},
};

}  // namespace

std::string FieldTypeName(std::uint8_t type, std::uint8_t subtype) {
    // An exact type and subtype match wins first. Failing that, a BLOB is named by its subtype,
    // and any other type falls back to its first row; for example type String with subtype 99
    // gives "String".
    if (type == kTypeUnknown) return "Unknown";
    for (const TypeName& t : kTypeNames)
        if (t.type == type && t.subtype == subtype) return t.name;
    if (type == kTypeBlob)
        return subtype == 24 || subtype == 33 ? "Memo" : "BLOB";
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return "Unknown";
}

bool FieldTypeFromName(const std::string& name, std::uint8_t& type, std::uint8_t& subtype) {
    for (const TypeName& t : kTypeNames)
        if (base::SameText(name, t.name)) {
            type = t.type;
            subtype = t.subtype;
            return true;
        }
    return false;
}

}  // namespace db
