// The 512-byte header of a table data file.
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

class TDataHeader {
public:
    TDataHeader() { bytes_.fill(0); }
    std::uint8_t* Data() { return bytes_.data(); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

#define DB_HEADER_FIELD(Name, Type, Offset)                            \
    Type Name() const { return GetLE<Type>(&bytes_[Offset]); }         \
    void Set##Name(Type v) { PutLE<Type>(&bytes_[Offset], v); }
    DB_HEADER_FIELD(ChangeCounter, std::int32_t, 0)
    DB_HEADER_FIELD(Version, std::uint8_t, 8)
    DB_HEADER_FIELD(FirstFree, std::int32_t, 25)
    DB_HEADER_FIELD(NextRecordNumber, std::int32_t, 29)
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

    Digest Signature() const { return GetDigest(9); }
    void SetSignature(const Digest& d) { std::memcpy(&bytes_[9], d.data(), d.size()); }
    Digest CheckValue() const { return GetDigest(173); }
    void SetCheckValue(const Digest& d) { std::memcpy(&bytes_[173], d.data(), d.size()); }
    std::string Description() const { return GetShortString(&bytes_[71], 100); }
    void SetDescription(const std::string& t) { PutShortString(&bytes_[71], 100, t); }
    // The date and time of the last header write, as a date-time value.
    double LastUpdate() const { return StoredLastUpdate() + kLastUpdateBias; }
    void SetLastUpdate(double dateTime) { SetStoredLastUpdate(dateTime - kLastUpdateBias); }
    // The last update becomes now, in local time, as every header write
    // records it.
    void StampLastUpdate();

private:
    Digest GetDigest(std::size_t offset) const {
        Digest d;
        std::memcpy(d.data(), &bytes_[offset], d.size());
        return d;
    }
    std::array<std::uint8_t, kHeaderSize> bytes_;
};

// Version and signature checks shared by the three table files: a version
// of 5 or less gives 12035, 7 or more or an unknown signature 12036; 0 when
// both are right. The default signature "TABULA_SIG" is always accepted.
std::uint16_t CheckVersionAndSignature(std::uint8_t version, const Digest& signature,
                                       const std::string& engineSignature);

}  // namespace db
