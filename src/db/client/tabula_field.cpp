#include "db/client/tabula_field.h"

#include <optional>

#include "db/engine/field_text.h"
#include "db/engine/record_image.h"

namespace db {

TField::TField(const TFieldDefinition& definition, std::function<const std::uint8_t*()> record)
    : definition_(definition), def_(FieldDefFromDefinition(definition)), record_(std::move(record)) {
    DisplayLabel = def_.Name;
}

bool TField::IsNull() const {
    const std::uint8_t* record = record_();
    return record == nullptr || !GetField(definition_, record).has_value();
}

std::string TField::AsString() const {
    const std::uint8_t* record = record_();
    if (record == nullptr) return std::string();
    const std::optional<std::string> data = GetField(definition_, record);
    if (!data) return std::string();
    return FieldValueToText(definition_, *data);
}

}  // namespace db
