// A table's index file as far as opening and checking a table needs it:
// header, index definition area, page bookkeeping.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "db/engine/data_header.h"
#include "db/engine/engine_file.h"
#include "db/engine/record_image.h"
#include "db/engine/table_data_file.h"

namespace db {

inline constexpr std::size_t kIndexSlots = 32;
inline constexpr std::size_t kIndexDefinitionSize = 768;
inline constexpr std::size_t kIndexDefinitionArea = kIndexSlots * kIndexDefinitionSize;  // 24 576
inline constexpr std::uint64_t kFirstPageOffset = kHeaderSize + kIndexDefinitionArea;      // 25 088
inline constexpr int kMaxSecondaryIndexes = 30;
inline constexpr std::size_t kTextIndexSlot = 31;

// The index file, as far as opening and checking a table reads it:
//
//   area                offset   size
//   header                   0   512
//   index definitions      512   24 576: 32 slots of 768 bytes
//   pages               25 088   page count × index page size (data header)
//
// Index slots: 0 the primary index, 1..30 the secondary indexes, 31 the
// text-index parameters. The header starts with the fields every table file
// header has (TTableFileHeader; its first free and next number count
// pages), then:
//
//   offset  bytes         field
//       33    1           number of secondary indexes, 0..30
//       34   32 × 4 signed root page of each index slot
//      162   32 × 4 signed second page of each slot: the index's data root
//      290  222           reserved; 290 is the writer's in-memory
//                         header-changed marker
//
// An index definition (768 bytes; the rest of it is not read here):
//
//   offset  bytes         field
//        0   61           name: length byte + up to 60 characters; empty for
//                         the primary index, "Sys Text" in the text slot
//      128    1           non-zero in a sound primary index definition
//      130    1           number of key fields, 1..128
//      259    2 × count signed  key field numbers: -1 RecordID, -2
//                         RecordHash; in the text slot the fields that take
//                         part in text indexing
//
// A page's usable size is the page size minus its 13-byte page header. When
// the table is encrypted, the header, the definition area as a whole and
// each page are enciphered as buffers of their own, like records.
class TIndexHeader : public TTableFileHeader {
public:
    int SecondaryIndexCount() const { return bytes_[33]; }
    void SetSecondaryIndexCount(int count) { bytes_[33] = static_cast<std::uint8_t>(count); }
    std::int32_t RootPage(std::size_t slot) const { return Get<std::int32_t>(34 + 4 * slot); }
    void SetRootPage(std::size_t slot, std::int32_t page) { Put<std::int32_t>(34 + 4 * slot, page); }
    std::int32_t DataRootPage(std::size_t slot) const { return Get<std::int32_t>(162 + 4 * slot); }
    void SetDataRootPage(std::size_t slot, std::int32_t page) { Put<std::int32_t>(162 + 4 * slot, page); }
};

// One index definition slot, read and written in place (Byte is const for
// reading only).
template <typename Byte>
class IndexDefinitionRef {
public:
    static constexpr int kMaxNameLength = 60;
    static constexpr int kMaxKeyFields = 128;

    explicit IndexDefinitionRef(Byte* bytes) : d_(bytes) {}
    // A writable slot may be read as a read-only one.
    template <typename Other>
        requires(std::is_const_v<Byte> && std::is_same_v<const Other, Byte> && !std::is_const_v<Other>)
    IndexDefinitionRef(IndexDefinitionRef<Other> other) : d_(other.Bytes()) {}
    Byte* Bytes() const { return d_; }

    std::string Name() const { return GetShortString(d_, kMaxNameLength); }
    int StoredNameLength() const { return d_[0]; }
    bool PrimaryMarked() const { return d_[128] != 0; }
    int KeyCount() const { return d_[130]; }
    int KeyField(int position) const { return GetLE<std::int16_t>(d_ + kKeyFieldsOffset + 2 * position); }

    void Clear() const requires(!std::is_const_v<Byte>) { std::memset(d_, 0, kIndexDefinitionSize); }
    void SetName(const std::string& name) const requires(!std::is_const_v<Byte>) {
        PutShortString(d_, kMaxNameLength, name);
    }
    void SetStoredNameLength(int length) const requires(!std::is_const_v<Byte>) {
        d_[0] = static_cast<std::uint8_t>(length);
    }
    void SetPrimaryMarked() const requires(!std::is_const_v<Byte>) { d_[128] = 1; }
    void SetKeyCount(int count) const requires(!std::is_const_v<Byte>) { d_[130] = static_cast<std::uint8_t>(count); }
    void SetKeyField(int position, int number) const requires(!std::is_const_v<Byte>) {
        PutLE<std::int16_t>(d_ + kKeyFieldsOffset + 2 * position, static_cast<std::int16_t>(number));
    }
    // Removes the key field at position; the ones after it move up.
    void RemoveKeyField(int position) const requires(!std::is_const_v<Byte>) {
        const int count = KeyCount();
        Byte* keys = d_ + kKeyFieldsOffset;
        std::memmove(keys + 2 * position, keys + 2 * (position + 1), static_cast<std::size_t>(2 * (count - position - 1)));
        SetKeyField(count - 1, 0);
        SetKeyCount(count - 1);
    }

private:
    static constexpr std::size_t kKeyFieldsOffset = 259;
    Byte* d_;
};
using IndexDefinition = IndexDefinitionRef<std::uint8_t>;
using ConstIndexDefinition = IndexDefinitionRef<const std::uint8_t>;

class TIndexFile {
public:
    explicit TIndexFile(TableErrorSite site, platform::Environment& environment = platform::SystemEnvironment())
        : file_(std::move(site), environment) {}
    TEngineFile& File() { return file_; }

    // Header (deciphered), version and signature, the secondary index count
    // (8961 above 30), then the definition area.
    void Load(const EngineSettings& settings, const TablePassword* password, std::uint32_t pageSize);
    bool ReloadHeader();
    // 8961 when the free page, a definition or a page pointer is wrong.
    void CheckStrict(const FieldList& fields) const;
    // Reports what CheckStrict refuses; with repair, fixes it (a field
    // number that names no field leaves its key, an index whose key cannot
    // be is removed, a bad page pointer becomes 0) and writes the header
    // and definitions. True when nothing was wrong.
    bool Verify(const FieldList& fields, bool repair, const VerifyLog& log);

    std::int32_t ChangeCounter() const { return header_.ChangeCounter(); }
    int SecondaryIndexCount() const { return header_.SecondaryIndexCount(); }
    std::int64_t PageCount() const;

    // A new index file with an empty definition area but for the primary
    // index on RecordID and the text-index parameter slot.
    static void WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                             const TablePassword* password);

private:
    struct Problem;

    void ReadHeader();
    void WriteHeaderAndDefinitions();
    ConstIndexDefinition Definition(std::size_t slot) const {
        return ConstIndexDefinition(&definitions_[slot * kIndexDefinitionSize]);
    }
    IndexDefinition Definition(std::size_t slot) { return IndexDefinition(&definitions_[slot * kIndexDefinitionSize]); }
    // The first thing wrong with the slot's definition, if anything is.
    Problem FindProblem(std::size_t slot, const FieldList& fields) const;
    enum class FixOutcome { Fixed, IndexRemoved, CannotBeFixed };
    FixOutcome Fix(std::size_t slot, const Problem& problem);
    void RemoveSecondaryIndex(std::size_t slot);
    void ResetPrimaryIndex();
    void ResetTextIndexParameters();
    bool ValidPage(std::int64_t page) const { return page >= 0 && page <= PageCount(); }
    bool ValidFirstFreePage() const;

    TEngineFile file_;
    TIndexHeader header_;
    std::array<std::uint8_t, kIndexDefinitionArea> definitions_{};
    const TablePassword* password_ = nullptr;
    std::uint32_t pageSize_ = 0;
};

// The BLOB file, as far as opening and checking a table reads it:
//
//   area     offset   size
//   header        0   512
//   blocks      512   block count × BLOB block size (data header)
//
// The header holds only the fields every table file header has
// (TTableFileHeader; its first free and next number count blocks); byte 33
// is the writer's in-memory header-changed marker, the rest is reserved.
// Block n (1-based) starts at 512 + (n - 1) × block size with an 18-byte
// block header of five fields (4, 4, 2, 4 and 4 bytes) that is not read
// here, followed by the block's data. When the table is encrypted, the
// header and each block are enciphered as buffers of their own.
using TBlobHeader = TTableFileHeader;

class TBlobFile {
public:
    explicit TBlobFile(TableErrorSite site, platform::Environment& environment = platform::SystemEnvironment())
        : file_(std::move(site), environment) {}
    TEngineFile& File() { return file_; }

    void Load(const EngineSettings& settings, const TablePassword* password, std::uint32_t blockSize);
    bool ReloadHeader();
    void CheckStrict() const;
    bool Verify(bool repair, const VerifyLog& log);
    std::int64_t BlockCount() const;

    static void WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                             const TablePassword* password);

private:
    void ReadHeader();
    void WriteHeader();

    TEngineFile file_;
    TBlobHeader header_;
    const TablePassword* password_ = nullptr;
    std::uint32_t blockSize_ = 0;
};

}  // namespace db
