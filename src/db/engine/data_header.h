// The 512-byte headers of the three table files: the table header of the
// data file, and the first fields it shares with the index and BLOB file
// headers (index_file.h has the rest of those two).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/engine/little_endian.h"
#include "db/engine/table_cipher.h"

namespace db {

inline constexpr std::size_t kHeaderSize = 512;
inline constexpr std::uint8_t kTableVersion = 6;
inline constexpr double kLastUpdateBias = 693594.0;

// The format names the version byte stands for ("1.00" ... "4.00").
const char* TableVersionName(std::uint8_t version);

// The fields at the start of every table file's header; integers are
// little-endian.
//
//   offset  bytes      field
//        0   4 signed  change counter: +1 on every header write, so that
//                      other sessions notice that the file changed
//        4   4         reserved
//        8   1         format version: 6 (older ones see TableVersionName)
//        9  16         signature: MD5 of the engine signature text
//                      ("TABULA_SIG" unless the engine is given another)
//       25   4 signed  first free record (data file), page (index file) or
//                      block (BLOB file); 0 = none
//       29   4 signed  next record, page or block number: their count + 1
//
// The rest of the 512 bytes belongs to each kind of file.
class TTableFileHeader {
public:
    TTableFileHeader() { bytes_.fill(0); }
    std::uint8_t* Data() { return bytes_.data(); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    std::int32_t ChangeCounter() const { return Get<std::int32_t>(0); }
    void SetChangeCounter(std::int32_t v) { Put<std::int32_t>(0, v); }
    // One more write of the header. Other processes only compare the counter
    // with the value they saw last, so it wraps from the largest value round.
    void AdvanceChangeCounter() { Put<std::uint32_t>(0, Get<std::uint32_t>(0) + 1u); }
    std::uint8_t Version() const { return bytes_[8]; }
    void SetVersion(std::uint8_t v) { bytes_[8] = v; }
    Digest Signature() const { return GetDigest(9); }
    void SetSignature(const Digest& d) { PutDigest(9, d); }
    std::int32_t FirstFree() const { return Get<std::int32_t>(25); }
    void SetFirstFree(std::int32_t v) { Put<std::int32_t>(25, v); }
    std::int32_t NextNumber() const { return Get<std::int32_t>(29); }
    void SetNextNumber(std::int32_t v) { Put<std::int32_t>(29, v); }

protected:
    template <typename T>
    T Get(std::size_t offset) const {
        return GetLE<T>(&bytes_[offset]);
    }
    template <typename T>
    void Put(std::size_t offset, T v) {
        PutLE<T>(&bytes_[offset], v);
    }
    Digest GetDigest(std::size_t offset) const {
        Digest d;
        std::memcpy(d.data(), &bytes_[offset], d.size());
        return d;
    }
    void PutDigest(std::size_t offset, const Digest& d) { std::memcpy(&bytes_[offset], d.data(), d.size()); }
    std::string GetText(std::size_t offset, std::size_t capacity) const {
        return GetShortString(&bytes_[offset], capacity);
    }
    void PutText(std::size_t offset, std::size_t capacity, const std::string& t) {
        PutShortString(&bytes_[offset], capacity, t);
    }

    std::array<std::uint8_t, kHeaderSize> bytes_;
};

// The table header: bytes 0..511 of a data file, never enciphered. After the
// common fields above (the first free and next numbers count records):
//
//   offset  bytes      field
//       33   4         last RecordID given out
//       37   4         last AutoInc value given out
//       41   4         logical record count: live records
//       45   2         physical record length, a multiple of 8
//       47   2         field count, at most 1024
//       49   2 signed  number of BLOB-type fields, at most 128
//       51   4         BLOB block size, a multiple of 8 (for the BLOB file)
//       55   4         last BLOB revision given out (copied into each
//                      BLOB reference written)
//       59   4         index page size, a multiple of 8 (for the index file)
//       63   8         last update: IEEE double, the local date and time of
//                      the last header write in days since 30 December 1899,
//                      minus 693 594
//       71 101         description: length byte + up to 100 characters
//      172   1         encrypted: 1 = field definitions and records are
//                      enciphered with the table password
//      173  16         password check value: the password's MD5 digest,
//                      enciphered with the password
//      189   4         locale identifier (Windows locale ID), 0 = none
//      193   2         user major version
//      195   2         user minor version
//      197   1         header-changed marker of the writer's memory; ignored
//      198 314         reserved, zero
//
// Integers without "signed" are unsigned. The rest of the data file follows
// the header: the field definitions from offset 512, 768 bytes each in
// field number order (field_definition.h), enciphered as one buffer when
// the table is encrypted; then the physical records (record_image.h), record
// n at 512 + 768 × field count + (n − 1) × record length.
class TDataHeader : public TTableFileHeader {
public:
    std::int32_t NextRecordNumber() const { return NextNumber(); }
    void SetNextRecordNumber(std::int32_t v) { SetNextNumber(v); }

#define DB_HEADER_FIELD(Name, Type, Offset)                \
    Type Name() const { return Get<Type>(Offset); }        \
    void Set##Name(Type v) { Put<Type>(Offset, v); }
    DB_HEADER_FIELD(LastRecordId, std::uint32_t, 33)
    DB_HEADER_FIELD(LastAutoInc, std::uint32_t, 37)
    DB_HEADER_FIELD(LogicalRecordCount, std::uint32_t, 41)
    DB_HEADER_FIELD(RecordLength, std::uint16_t, 45)
    DB_HEADER_FIELD(FieldCount, std::uint16_t, 47)
    DB_HEADER_FIELD(BlobFieldCount, std::int16_t, 49)
    DB_HEADER_FIELD(BlobBlockSize, std::uint32_t, 51)
    DB_HEADER_FIELD(BlobRevision, std::uint32_t, 55)
    DB_HEADER_FIELD(IndexPageSize, std::uint32_t, 59)
    DB_HEADER_FIELD(StoredLastUpdate, double, 63)
    DB_HEADER_FIELD(Encrypted, std::uint8_t, 172)
    DB_HEADER_FIELD(LocaleId, std::uint32_t, 189)
    DB_HEADER_FIELD(UserMajorVersion, std::uint16_t, 193)
    DB_HEADER_FIELD(UserMinorVersion, std::uint16_t, 195)
#undef DB_HEADER_FIELD

    Digest CheckValue() const { return GetDigest(173); }
    void SetCheckValue(const Digest& d) { PutDigest(173, d); }
    std::string Description() const { return GetText(71, 100); }
    void SetDescription(const std::string& t) { PutText(71, 100, t); }
    // The date and time of the last header write, as a date-time value.
    double LastUpdate() const { return StoredLastUpdate() + kLastUpdateBias; }
    void SetLastUpdate(double dateTime) { SetStoredLastUpdate(dateTime - kLastUpdateBias); }
    // The last update becomes now, in local time, as every header write
    // records it.
    void StampLastUpdate();
};

// Version and signature checks shared by the three table files: a version
// of 5 or less gives 12035, 7 or more or an unknown signature 12036; 0 when
// both are right. The default signature "TABULA_SIG" is always accepted.
std::uint16_t CheckVersionAndSignature(std::uint8_t version, const Digest& signature,
                                       const std::string& engineSignature);

}  // namespace db
