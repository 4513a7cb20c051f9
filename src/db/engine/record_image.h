// Reading and writing the fields of a physical record image, and the
// record's checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/engine/field_definition.h"
#include "db/engine/table_cipher.h"

namespace db {

inline constexpr std::uint8_t kRowDeleted = 1;
inline constexpr int kRowStatusOffset = 0;
inline constexpr int kFreeLinkOffset = 1;

using FieldList = std::vector<TFieldDefinition>;

// "RecordID" and "RecordHash" (any case) give the pseudo fields; otherwise
// the first field whose name matches ignoring case (accented letters too);
// nullptr when none does.
const TFieldDefinition* FindField(const FieldList& fields, const std::string& name);

// The field's data bytes, or nothing when it is null. Pseudo fields are
// never null; a BLOB field hands out only its first-block number (4 bytes).
std::optional<std::string> GetField(const TFieldDefinition& field, const std::uint8_t* record);

// Stores a value (its data bytes) or, with no value, null. Strings are cut to
// the field's size, lose trailing blanks (not FixedChar), take the field's
// character case, and an empty result is stored as null. Boolean values of 2
// or more are stored as 1. Pseudo and computed fields are left alone.
void SetField(const TFieldDefinition& field, std::uint8_t* record, const std::optional<std::string>& value);

// MD5 over the record from the first field slot on; with BLOB fields present
// only the slots of the other fields take part.
Digest RecordHash(const FieldList& fields, const std::uint8_t* record, std::size_t recordLength);
bool HasBlobFields(const FieldList& fields);
// True when a record of this length holds the record header and every
// stored field's slot, wherever the slots were put.
bool SlotsFitRecord(const FieldList& fields, std::size_t recordLength);

}  // namespace db
