// A table's index file as far as opening and checking a table needs it:
// header, index definition area, page bookkeeping.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

    std::int32_t ChangeCounter() const { return GetLE<std::int32_t>(&header_[0]); }
    int SecondaryIndexCount() const { return header_[33]; }
    std::int64_t PageCount() const;

    // A new index file with an empty definition area but for the primary
    // index on RecordID and the text-index parameter slot.
    static void WriteNewFile(const TEngineFile& file, const std::string& engineSignature,
                             const TablePassword* password);

private:
    struct Problem;

    void ReadHeader();
    void WriteHeaderAndDefinitions();
    const std::uint8_t* Definition(std::size_t slot) const { return &definitions_[slot * kIndexDefinitionSize]; }
    std::uint8_t* Definition(std::size_t slot) { return &definitions_[slot * kIndexDefinitionSize]; }
    // The first thing wrong with the slot's definition, if anything is.
    Problem FindProblem(std::size_t slot, const FieldList& fields) const;
    enum class FixOutcome { Fixed, IndexRemoved, CannotBeFixed };
    FixOutcome Fix(std::size_t slot, const Problem& problem);
    void RemoveSecondaryIndex(std::size_t slot);
    void ResetPrimaryIndex();
    void ResetTextIndexParameters();
    std::int32_t RootPage(std::size_t slot) const { return GetLE<std::int32_t>(&header_[34 + 4 * slot]); }
    std::int32_t DataRootPage(std::size_t slot) const { return GetLE<std::int32_t>(&header_[162 + 4 * slot]); }
    bool ValidPage(std::int64_t page) const { return page >= 0 && page <= PageCount(); }
    bool ValidFirstFreePage() const;

    TEngineFile file_;
    std::array<std::uint8_t, kHeaderSize> header_{};
    std::array<std::uint8_t, kIndexDefinitionArea> definitions_{};
    const TablePassword* password_ = nullptr;
    std::uint32_t pageSize_ = 0;
};

// A table's BLOB file: header and block bookkeeping.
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
    std::array<std::uint8_t, kHeaderSize> header_{};
    const TablePassword* password_ = nullptr;
    std::uint32_t blockSize_ = 0;
};

}  // namespace db
