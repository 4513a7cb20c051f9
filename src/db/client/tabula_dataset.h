// The data-set layers the query builds on: a data set with open and close,
// a current row and field objects (TTabulaBaseDataSet); one that reads its
// rows from an engine cursor (TTabulaDataSet); and one that works in a
// database of a session (TTabulaDBDataSet).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/client/field_type_bridge.h"
#include "db/client/tabula_field.h"
#include "db/engine/sql_result_cursor.h"

namespace db {

class TDataSource;
class TTabulaDatabase;
class TTabulaSession;

class TTabulaBaseDataSet {
public:
    TTabulaBaseDataSet() = default;
    // The data sources of this data set lose it.
    virtual ~TTabulaBaseDataSet();
    TTabulaBaseDataSet(const TTabulaBaseDataSet&) = delete;
    TTabulaBaseDataSet& operator=(const TTabulaBaseDataSet&) = delete;

    bool Active() const { return active_; }
    // Opening a data set that fails leaves it closed.
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // True when the cursor is past the last row (at once for no rows).
    bool AtEnd() const { return atEnd_; }
    // True when a move went before the first row.
    bool AtStart() const { return atStart_; }
    void First();
    void Next();
    void Prior();

    const std::vector<TFieldDef>& FieldDefs() const { return fieldDefs_; }
    const std::vector<std::unique_ptr<TField>>& Fields() const { return fields_; }
    // The field whose name matches ignoring case, or nullptr.
    TField* FindField(const std::string& name) const;
    // As FindField; "Field '%s' not found" when there is none.
    TField& FieldNamed(const std::string& name) const;

    bool AutoCalcFields = true;
    bool AutoDisplayLabels = false;
    bool Filtered = false;
    std::string Filter;

    std::function<void(TTabulaBaseDataSet&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;

    // The source whose data set this one follows, if any.
    virtual TDataSource* MasterSource() const { return nullptr; }
    // The data sources that present this data set; they hear of its moves.
    void AttachSource(TDataSource* source);
    void DetachSource(TDataSource* source);

protected:
    // Opens the engine cursor; DefineFields is called from here.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Row statuses: 0 gives the row, TABULA_BOF and TABULA_EOF end a move.
    virtual void InternalFirst() = 0;
    virtual std::uint16_t InternalNext() = 0;
    virtual std::uint16_t InternalPrior() = 0;
    virtual const std::uint8_t* CurrentRecord() const = 0;
    // Field definitions and field objects from the cursor's definition records.
    void DefineFields(const FieldList& definitions);
    // True when the move reached a row.
    bool SetStatus(std::uint16_t status, bool forward);

private:
    void ClearFields();
    void MoveFirst();
    void TellSourcesOfRow();
    std::vector<TDataSource*> sources_;
    bool active_ = false;
    bool atEnd_ = true;
    bool atStart_ = true;
    bool onRow_ = false;
    // The current row image the fields read; nullptr without a row.
    const std::uint8_t* activeRecord_ = nullptr;
    // The cursor is one step beyond the current row: +1 past the end, -1
    // before the start, after a move that ended there.
    int cursorBeyond_ = 0;
    std::vector<TFieldDef> fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
};

class TTabulaDataSet : public TTabulaBaseDataSet {
public:
    // Rows a cursor on a database server fetches per request (at least 1):
    // the following rows are served from that reply without a request.
    std::uint32_t BlockReadSize() const { return blockReadSize_; }
    void SetBlockReadSize(std::uint32_t rows);

protected:
    void SetCursor(std::unique_ptr<TDataCursor> cursor);
    void FreeCursor() { cursor_.reset(); }
    TDataCursor* Cursor() const { return cursor_.get(); }

    void InternalClose() override { FreeCursor(); }
    void InternalFirst() override;
    std::uint16_t InternalNext() override;
    std::uint16_t InternalPrior() override;
    const std::uint8_t* CurrentRecord() const override;

private:
    std::unique_ptr<TDataCursor> cursor_;
    std::uint32_t blockReadSize_ = 1;
};

class TTabulaDBDataSet : public TTabulaDataSet {
public:
    ~TTabulaDBDataSet() override;

    const std::string& DatabaseName() const { return databaseName_; }
    // Refused on an open data set and while a database reference is held;
    // otherwise the data set is unprepared and its reference given back.
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);

    // The database in use while a reference is held, else nullptr.
    TTabulaDatabase* Database() const { return database_; }

    // The database closes: everything taken from it is let go without
    // giving references back.
    void DatabaseClosing(TTabulaDatabase& database);

protected:
    // Reasons for holding the database reference.
    enum ReferenceBit : unsigned { kOpenReference = 1, kPrepareReference = 2, kRunReference = 4 };
    // The first bit set takes the reference; the last one cleared gives it back.
    void AddReference(ReferenceBit bit);
    void RemoveReference(ReferenceBit bit);
    bool HoldsReference(ReferenceBit bit) const { return (references_ & bit) != 0; }
    // Called before the last reference goes: statements are freed here.
    virtual void ReleasingDatabase() {}
    // Frees what belongs to the database (statements, cursors).
    virtual void FreeEngineObjects() { FreeCursor(); }
    // Called when DatabaseName or SessionName change on a closed data set.
    virtual void DatabaseChanged() {}
    TTabulaSession& DataSetSession() const;

private:
    void ChangeDatabase();

    std::string databaseName_;
    std::string sessionName_;
    unsigned references_ = 0;
    TTabulaDatabase* database_ = nullptr;
};

}  // namespace db
