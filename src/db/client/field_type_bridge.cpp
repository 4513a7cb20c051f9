/*
 * Translates between the engine's numeric field types and the data-set TFieldType values, in both
 * directions. FieldDefFromDefinition switches on the engine type and then lets the subtype narrow
 * it. EngineTypeOf scans a fixed table for the reverse direction. The two are not exact mirrors:
 * several engine types share one data-set type, and some data-set types have no engine type at
 * all.
 */
#include "db/client/field_type_bridge.h"

namespace db {
namespace {

// String, Bytes and VarBytes share their subtypes.
TFieldType StringLike(TFieldType base, std::uint8_t subtype) {
    switch (subtype) {
    // A subtype other than these three keeps the base type, so an unknown subtype still yields a
    // plain string or byte type.
    case kSubtypeFixedChar: return ftFixedChar;
    case kSubtypeWideString: return ftWideString;
    case kSubtypeGuid: return ftGuid;
    default: return base;
    }
}

TFieldType BlobType(std::uint8_t subtype) {
    switch (subtype) {
    case 22: case 24: case 33: return ftMemo;
    case 26: return ftGraphic;
    default: return ftBlob;
    }
}

}  // namespace

TFieldDef FieldDefFromDefinition(const TFieldDefinition& d) {
    TFieldDef def;
    def.Name = d.Name();
    def.Required = d.Required();
    const std::uint8_t subtype = d.Subtype();
    switch (d.Type()) {
    // Only the string and byte types (1, 9 and 15) take their size from the declaration and BCD
    // takes its decimals; every other type leaves Size at 0.
    case 1: def.DataType = StringLike(ftString, subtype); def.Size = d.DeclaredSize(); break;
    case 2: def.DataType = ftDate; break;
    case 3: def.DataType = BlobType(subtype); break;
    case 4: def.DataType = ftBoolean; break;
    case 5: def.DataType = ftSmallint; break;
    case 6: def.DataType = subtype == kSubtypeAutoInc ? ftAutoInc : ftInteger; break;
    case 7: def.DataType = subtype == kSubtypeCurrency ? ftCurrency : ftFloat; break;
    case 8: def.DataType = ftBCD; def.Size = d.DeclaredDecimals(); break;
    case 9: def.DataType = StringLike(ftBytes, subtype); def.Size = d.DeclaredSize(); break;
    case 10: def.DataType = ftTime; break;
    case 11: def.DataType = ftDateTime; break;
    case 12: def.DataType = ftWord; break;
    case 13: def.DataType = ftInteger; break;
    case 15: def.DataType = StringLike(ftVarBytes, subtype); def.Size = d.DeclaredSize(); break;
    case 18: case 19: def.DataType = ftLargeint; break;
    case 20: def.DataType = ftADT; break;
    case 21: def.DataType = ftArray; break;
    case 22: def.DataType = ftReference; break;
    case 23: def.DataType = ftDataSet; break;
    // Engine types that are not listed, such as 14, 16 and 17, become ftUnknown instead of
    // failing.
    default: def.DataType = ftUnknown; break;
    }
    return def;
}

bool EngineTypeOf(TFieldType type, std::uint8_t& engineType, std::uint8_t& subtype) {
    struct Pair { TFieldType type; std::uint8_t engineType, subtype; };
    static const Pair pairs[] = {
        {ftString, kTypeString, kSubtypeNone},      {ftFixedChar, kTypeString, kSubtypeFixedChar},
        {ftWideString, kTypeString, kSubtypeWideString}, {ftGuid, kTypeString, kSubtypeGuid},
        {ftDate, kTypeDate, kSubtypeNone},          {ftBlob, kTypeBlob, kSubtypeNone},
        {ftMemo, kTypeBlob, kSubtypeMemo},          {ftGraphic, kTypeBlob, kSubtypeGraphic},
        {ftBoolean, kTypeBoolean, kSubtypeNone},    {ftSmallint, kTypeSmallInt, kSubtypeNone},
        {ftInteger, kTypeInteger, kSubtypeNone},    {ftAutoInc, kTypeInteger, kSubtypeAutoInc},
        {ftFloat, kTypeFloat, kSubtypeNone},        {ftCurrency, kTypeFloat, kSubtypeCurrency},
        {ftBCD, kTypeBCD, kSubtypeNone},            {ftBytes, kTypeBytes, kSubtypeNone},
        {ftTime, kTypeTime, kSubtypeNone},          {ftDateTime, kTypeTimestamp, kSubtypeNone},
        {ftWord, kTypeWord, kSubtypeNone},          {ftVarBytes, kTypeVarBytes, kSubtypeNone},
        {ftLargeint, kTypeLargeInt, kSubtypeNone},
    };
    // Each data-set type appears once in the table, so at most one pair matches. When false is
    // returned, both output parameters are left untouched.
    for (const Pair& p : pairs)
        if (p.type == type) {
            engineType = p.engineType;
            subtype = p.subtype;
            return true;
        }
    return false;
}

}  // namespace db
