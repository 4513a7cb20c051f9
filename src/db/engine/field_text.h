// The canonical text forms of stored field values, and the validation of
// the minimum, maximum and default texts of a field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/engine/field_definition.h"

namespace db {

// Date: day number (1 January 0001 is day 1) <-> "yyyy-mm-dd". A day number
// outside 0001-01-01 .. 9999-12-31 is no date: it reads as kInvalidDateText,
// for dates and timestamps alike.
inline constexpr const char* kInvalidDateText = "#Invalid date";
std::string DateText(std::int32_t dayNumber);
std::optional<std::int32_t> ParseDateText(const std::string& text);
// Time: milliseconds since midnight <-> "hh:mm[:ss[.ms]]" (24-hour form, or
// 12-hour form with " AM"/" PM" when twelveHour is set).
std::string TimeText(std::int32_t milliseconds, bool twelveHour = false);
std::optional<std::int32_t> ParseTimeText(const std::string& text);

// The text of a field's data bytes (as GetField hands them out).
std::string FieldValueToText(const TFieldDefinition& field, const std::string& data);
// The data bytes of a text, or nothing when the text is not a valid value
// of the field's type. BLOB fields take no text.
std::optional<std::string> FieldValueFromText(const TFieldDefinition& field, const std::string& text);

// Minimum, maximum and default texts: empty is always valid; BLOB types take
// none; Date, Time and Timestamp also take their CURRENT_ keywords.
bool ValidateValueText(const std::string& text, std::uint8_t type, std::uint8_t subtype);

}  // namespace db
