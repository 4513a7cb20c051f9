/*
 * Reads one column of the data set's current row through a pointer to the row pointer, so it
 * follows row changes without being told of them. The constructor caches the slot offset, the
 * width and whether the column is a plain (non-wide, non-pseudo) string. AsString uses that flag
 * to read such text straight from the record and otherwise decodes through GetField and
 * FieldValueToText.
 */
#include "db/client/tabula_field.h"

#include <cstring>
#include <optional>

#include "db/engine/field_text.h"
#include "db/engine/record_image.h"

namespace db {

TField::TField(const TFieldDefinition& definition, const std::uint8_t* const* record)
    : definition_(definition),
      def_(FieldDefFromDefinition(definition)),
      record_(record),
      plainText_(definition.Type() == kTypeString && definition.Subtype() != kSubtypeWideString &&
                 !definition.IsPseudo()),
      slotOffset_(definition.SlotOffset()),
      width_(static_cast<std::size_t>(definition.PhysicalWidth())) {
    DisplayLabel = def_.Name;
}

bool TField::IsNull() const { return !Data().has_value(); }

std::optional<std::string> TField::Data() const {
    // Dereferenced on each call, so the value always comes from whichever row is current now.
    const std::uint8_t* record = *record_;
    if (record == nullptr) return std::nullopt;
    return GetField(definition_, record);
}

std::string TField::AsString() const {
    const std::uint8_t* record = *record_;
    if (record == nullptr) return std::string();
    if (plainText_) {
        // The characters up to the first zero, straight from the slot.
        const std::uint8_t* slot = record + slotOffset_;
        // A zero first byte gives empty text; otherwise the characters start one byte into the
        // slot.
        if (slot[0] == 0) return std::string();
        const char* text = reinterpret_cast<const char*>(slot + 1);
        // strnlen stops at width_ when no zero byte comes first.
        return std::string(text, ::strnlen(text, width_));
    }
    const std::optional<std::string> data = Data();
    if (!data) return std::string();
    return FieldValueToText(definition_, *data);
}

}  // namespace db
