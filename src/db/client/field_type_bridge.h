// The data-set field types, and how the engine's field definition records
// become field definitions of a data set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/engine/field_definition.h"

namespace db {

enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFixedChar,
    ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftGuid,
};

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;  // string and byte fields: the field size; BCD: the decimals
    bool Required = false;
};

// The data type and size of an engine field definition.
TFieldDef FieldDefFromDefinition(const TFieldDefinition& definition);

// The engine type and subtype that stand for a data-set type; false for the
// types the engine does not store (ftUnknown, ftADT, ...).
bool EngineTypeOf(TFieldType type, std::uint8_t& engineType, std::uint8_t& subtype);

}  // namespace db
