// Reading and writing the fields of a physical record image, and the
// record's checksum.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "db/engine/field_definition.h"
#include "db/engine/little_endian.h"
#include "db/engine/table_cipher.h"

namespace db {

// A physical record. Every record of a table has the table's physical
// record length, a multiple of 8; integers are little-endian.
//
//   offset  bytes      field
//        0   1         row status: 1 = deleted, the slot is on the free
//                      chain; any other value is a live record (written as 0)
//        1   4 signed  free-chain link of a deleted record: the next free
//                      slot, 0 = end of the chain
//        5   4         RecordID: the record's identity within the table, the
//                      header's last RecordID + 1 when it was inserted
//        9  16         RecordHash: MD5 of the record from offset 25 on
//                      (RecordHash below)
//       25   ...       the field slots in field number order, each a null
//                      flag (1 = a value is present, 0 = null with all data
//                      bytes zero) followed by the field's physical width of
//                      data bytes; where a slot lies is in its definition
//      ...   ...       zero padding up to the record length
//
// Deleted slots form a chain: the data header's first free names the slot
// deleted last, each deleted record's link the one deleted before it.
// Bytes 5 and 9 are also readable as the pseudo fields RecordID and
// RecordHash, which have no null flag.
inline constexpr std::uint8_t kRowDeleted = 1;
inline constexpr int kRowStatusOffset = 0;
inline constexpr int kFreeLinkOffset = 1;

inline bool RecordDeleted(const std::uint8_t* record) { return record[kRowStatusOffset] == kRowDeleted; }
// Marks the record deleted, linked to the free slot deleted before it.
inline void MarkRecordDeleted(std::uint8_t* record, std::int32_t nextFree) {
    record[kRowStatusOffset] = kRowDeleted;
    PutLE<std::int32_t>(record + kFreeLinkOffset, nextFree);
}
inline std::int32_t FreeLink(const std::uint8_t* record) { return GetLE<std::int32_t>(record + kFreeLinkOffset); }
inline std::uint32_t RecordIdOf(const std::uint8_t* record) { return GetLE<std::uint32_t>(record + kRecordIdOffset); }
inline void SetRecordIdOf(std::uint8_t* record, std::uint32_t id) { PutLE<std::uint32_t>(record + kRecordIdOffset, id); }
inline Digest StoredRecordHash(const std::uint8_t* record) {
    Digest d;
    std::memcpy(d.data(), record + kRecordHashOffset, d.size());
    return d;
}
inline void StoreRecordHash(std::uint8_t* record, const Digest& hash) {
    std::memcpy(record + kRecordHashOffset, hash.data(), hash.size());
}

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
