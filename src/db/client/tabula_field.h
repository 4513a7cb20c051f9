// A field object of a data set: one column of the current row.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>

#include "db/client/field_type_bridge.h"
#include "db/engine/field_definition.h"

namespace db {

class TField {
public:
    // *record is the data set's current row image (nullptr: none).
    TField(const TFieldDefinition& definition, const std::uint8_t* const* record);

    const std::string& FieldName() const { return def_.Name; }
    TFieldType DataType() const { return def_.DataType; }
    int Size() const { return def_.Size; }
    bool Required() const { return def_.Required; }
    std::string DisplayLabel;  // the field name unless a description gave one
    std::string Origin;        // the source text of the result column
    const TFieldDefinition& Definition() const { return definition_; }

    // True when there is no current row or the value is NULL.
    bool IsNull() const;
    // The value's data bytes as the record holds them; nothing for NULL or
    // without a current row.
    std::optional<std::string> Data() const;
    // The value as text: a string up to its first zero byte, numbers in
    // decimal, "True"/"False", dates as yyyy-mm-dd, times as hh:mm:ss.zzz;
    // empty for NULL.
    std::string AsString() const;

private:
    TFieldDefinition definition_;
    TFieldDef def_;
    const std::uint8_t* const* record_;
    bool plainText_;  // a string read straight from its slot
    int slotOffset_;
    std::size_t width_;
};

}  // namespace db
