// The cursor over a query's result: rows kept in memory (a canned result) or
// the source table's own records (a live result). Both hand out record
// images that GetField reads through the cursor's field definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/engine/field_definition.h"
#include "db/engine/record_image.h"
#include "platform/memory_block.h"

namespace db {

class TTableCursor;

// The result-set attributes of a field definition record.
bool ResultHidden(const TFieldDefinition& field);
void SetResultHidden(TFieldDefinition& field, bool hidden);
std::string ResultOrigin(const TFieldDefinition& field);
void SetResultOrigin(TFieldDefinition& field, const std::string& origin);
int ResultSourceField(const TFieldDefinition& field);
void SetResultSourceField(TFieldDefinition& field, int number);
std::string ResultSourceDirectory(const TFieldDefinition& field);
void SetResultSourceDirectory(TFieldDefinition& field, const std::string& directory);

// The bytes a field's slot holds after its null flag, as GetField hands them
// out (a BLOB field keeps only its first-block number).
int SlotDataWidth(const TFieldDefinition& field);

class TDataCursor {
public:
    virtual ~TDataCursor() = default;

    // "query (name)" for a canned result, the table name for a live one.
    virtual const std::string& DisplayName() const = 0;
    // One definition per result column, in select-list order.
    virtual const FieldList& Fields() const = 0;
    virtual std::int64_t RecordCount() const = 0;
    // Positions before the first row.
    virtual void SetToBegin() = 0;
    // 0 with the next (prior) row current, or TABULA_EOF (TABULA_BOF) when
    // there is none; the position then stays past the end (before the start).
    virtual std::uint16_t GetNextRecord() = 0;
    virtual std::uint16_t GetPriorRecord() = 0;
    // The current row's image; a move that ends with TABULA_EOF or
    // TABULA_BOF leaves the row there was (nullptr when there never was one).
    virtual const std::uint8_t* Record() const = 0;
    // Rows to fetch at a time from where they lie (a database server);
    // a cursor that reads its rows in place ignores it.
    virtual void SetReadAhead(std::uint32_t) {}
};

// Rows held in memory, visible only through this cursor and gone with it.
// Each row is an image laid out from offset 0, stored one after another;
// the cursor hands out the stored image itself.
class TCannedCursor : public TDataCursor {
public:
    // Lays the fields out (numbers, slot offsets) and names the result.
    TCannedCursor(std::string displayName, FieldList fields);

    // The length of a row image.
    int RowLength() const { return static_cast<int>(rowLength_); }
    // Room for this many rows (memory is only taken as it is written).
    void Reserve(std::int64_t rows);
    // Appends a row: slots[i] points at column i's value as a record slot
    // holds it (a null flag of 1 or 0, then the data), or is nullptr for
    // null. A null value is stored as zeros, so equal rows have equal bytes.
    void AppendRow(const std::uint8_t* const* slots);
    // The bytes of the last row.
    std::string_view LastRow() const;
    // Drops the last row again (a duplicate under DISTINCT).
    void DropLastRow();

    const std::string& DisplayName() const override { return displayName_; }
    const FieldList& Fields() const override { return fields_; }
    std::int64_t RecordCount() const override { return count_; }
    void SetToBegin() override { position_ = 0; }
    std::uint16_t GetNextRecord() override;
    std::uint16_t GetPriorRecord() override;
    const std::uint8_t* Record() const override;

private:
    struct Slot {
        int offset;
        int width;  // with the null flag
    };

    std::string displayName_;
    FieldList fields_;
    std::vector<Slot> slots_;
    std::size_t rowLength_ = 0;
    platform::MemoryBlock rows_;
    std::int64_t count_ = 0;
    std::int64_t position_ = 0;  // 0: before the first row; count_ + 1: past the last
    std::int64_t current_ = 0;   // the row Record() gives; 0: none
};

// The source table's cursor itself: the fields are the source's, renamed to
// the result columns, and read straight from the source record.
class TLiveCursor : public TDataCursor {
public:
    TLiveCursor(std::unique_ptr<TTableCursor> source, FieldList fields);
    ~TLiveCursor() override;

    const std::string& DisplayName() const override { return displayName_; }
    const FieldList& Fields() const override { return fields_; }
    std::int64_t RecordCount() const override;
    void SetToBegin() override;
    std::uint16_t GetNextRecord() override;
    std::uint16_t GetPriorRecord() override;
    const std::uint8_t* Record() const override;

private:
    std::unique_ptr<TTableCursor> source_;
    FieldList fields_;
    std::string displayName_;
    bool onRecord_ = false;
    bool pastEnd_ = false;
    bool hadRecord_ = false;
};

}  // namespace db
