/*
 * Implements three data-set layers. TTabulaBaseDataSet drives open, close and row moves through
 * the virtual Internal calls, turns each row status into the AtStart and AtEnd flags and a current
 * row image that fields read through a pointer, and tells its data sources of closes and row
 * changes. TTabulaDataSet forwards those calls to the cursor it owns and passes it the block read
 * size. TTabulaDBDataSet holds its database through reason bits, acquiring the database with the
 * first bit and releasing it with the last, and lets everything go when the database closes.
 */
#include "db/client/tabula_dataset.h"

#include <algorithm>

#include "base/format.h"
#include "base/text.h"
#include "db/client/client_messages.h"
#include "db/client/data_source.h"
#include "db/client/tabula_database.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_session.h"
#include "db/engine/engine_error.h"

namespace db {

TTabulaBaseDataSet::~TTabulaBaseDataSet() {
    // A copy is walked, so a source that detaches in DataSetGone does not break the loop.
    for (TDataSource* source : std::vector<TDataSource*>(sources_)) source->DataSetGone();
}

void TTabulaBaseDataSet::AttachSource(TDataSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void TTabulaBaseDataSet::DetachSource(TDataSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

// Data sources hear of a move once the data set has finished it, so that a
// detail that fails to follow does not undo the master's move.
void TTabulaBaseDataSet::TellSourcesOfRow() {
    for (TDataSource* source : std::vector<TDataSource*>(sources_)) source->DataSetRecordChanged();
}

void TTabulaBaseDataSet::SetActive(bool active) {
    if (active == active_) return;
    if (!active) {
        if (BeforeClose) BeforeClose(*this);
        active_ = false;
        // Both ends are set, as for a data set without rows.
        atEnd_ = atStart_ = true;
        // The fields and activeRecord_ are dropped before InternalClose frees the cursor that owns
        // the row image.
        ClearFields();
        InternalClose();
        for (TDataSource* source : std::vector<TDataSource*>(sources_)) source->DataSetClosed();
        if (AfterClose) AfterClose(*this);
        return;
    }
    if (BeforeOpen) BeforeOpen(*this);
    InternalOpen();
    // active_ is set before the first move, so a failed move reaches the close path in
    // SetActive(false) rather than its early return.
    active_ = true;
    try {
        MoveFirst();
    } catch (...) {
        SetActive(false);
        throw;
    }
    if (AfterOpen) AfterOpen(*this);
    TellSourcesOfRow();
}

void TTabulaBaseDataSet::First() {
    if (!active_) return;
    MoveFirst();
    TellSourcesOfRow();
}

void TTabulaBaseDataSet::MoveFirst() {
    InternalFirst();
    // The cursor starts over, so it stands on no row beyond the current one.
    cursorBeyond_ = 0;
    SetStatus(InternalNext(), true);
    // After First the data set counts as at its start even on a row, so an immediate Prior does
    // nothing.
    atStart_ = true;
}

void TTabulaBaseDataSet::Next() {
    if (!active_ || atEnd_) return;
    // For example, after Prior hit BOF from row 1 the cursor is before the start; one InternalNext
    // puts it back on row 1 and the next gives row 2.
    if (cursorBeyond_ < 0) InternalNext();  // back onto the current row first
    cursorBeyond_ = 0;
    if (SetStatus(InternalNext(), true)) TellSourcesOfRow();
}

void TTabulaBaseDataSet::Prior() {
    if (!active_ || atStart_) return;
    // For example, after Next hit EOF from the last row n, one InternalPrior returns to row n and
    // the next gives row n - 1.
    if (cursorBeyond_ > 0) InternalPrior();  // back onto the current row first
    cursorBeyond_ = 0;
    if (SetStatus(InternalPrior(), false)) TellSourcesOfRow();
}

// 0 moves to the row; BOF and EOF end the move on the row there was; any
// other status is an engine error.
bool TTabulaBaseDataSet::SetStatus(std::uint16_t status, bool forward) {
    if (status == TABULA_NONE) {
        onRow_ = true;
        atEnd_ = atStart_ = false;
        // The row image is taken from the cursor after each successful move.
        activeRecord_ = CurrentRecord();
        return true;
    }
    // Any other status throws with the flags and current row unchanged.
    if (status != TABULA_EOF && status != TABULA_BOF) throw ETabulaEngineError(status);
    if (forward)
        atEnd_ = true;
    else
        atStart_ = true;
    cursorBeyond_ = forward ? 1 : -1;
    // A move past either end keeps the row there was; with none, both ends are reached.
    if (!onRow_) atEnd_ = atStart_ = true;
    return false;
}

void TTabulaBaseDataSet::DefineFields(const FieldList& definitions) {
    ClearFields();
    for (const TFieldDefinition& d : definitions) {
        // Hidden definitions get neither a field definition nor a field.
        if (ResultHidden(d)) continue;
        fieldDefs_.push_back(FieldDefFromDefinition(d));
        // Each field reads through a pointer to activeRecord_, so it follows moves without being
        // updated.
        auto field = std::make_unique<TField>(d, &activeRecord_);
        if (AutoDisplayLabels && !d.Description().empty()) field->DisplayLabel = d.Description();
        field->Origin = ResultOrigin(d);
        fields_.push_back(std::move(field));
    }
}

void TTabulaBaseDataSet::ClearFields() {
    fields_.clear();
    fieldDefs_.clear();
    onRow_ = false;
    activeRecord_ = nullptr;
}

TField* TTabulaBaseDataSet::FindField(const std::string& name) const {
    for (const auto& field : fields_)
        if (base::SameText(field->FieldName(), name)) return field.get();
    return nullptr;
}

TField& TTabulaBaseDataSet::FieldNamed(const std::string& name) const {
    if (TField* field = FindField(name)) return *field;
    throw EDatabaseError(base::Format(messages::kFieldNotFound, {name}));
}

void TTabulaDataSet::SetCursor(std::unique_ptr<TDataCursor> cursor) {
    cursor_ = std::move(cursor);
    // Read-ahead is passed before the fields are defined; cursor must not be null.
    cursor_->SetReadAhead(blockReadSize_);
    DefineFields(cursor_->Fields());
}

void TTabulaDataSet::SetBlockReadSize(std::uint32_t rows) {
    // For example, 0 rows becomes 1.
    blockReadSize_ = std::max<std::uint32_t>(1, rows);
    if (cursor_) cursor_->SetReadAhead(blockReadSize_);
}

void TTabulaDataSet::InternalFirst() { cursor_->SetToBegin(); }
std::uint16_t TTabulaDataSet::InternalNext() { return cursor_->GetNextRecord(); }
std::uint16_t TTabulaDataSet::InternalPrior() { return cursor_->GetPriorRecord(); }
// Null without a cursor, as after a close.
const std::uint8_t* TTabulaDataSet::CurrentRecord() const { return cursor_ ? cursor_->Record() : nullptr; }

TTabulaDBDataSet::~TTabulaDBDataSet() {
    // Only unlists the data set; no database reference is given back here.
    if (database_) database_->RemoveClient(this);
}

TTabulaSession& TTabulaDBDataSet::DataSetSession() const { return Engine().SessionForName(sessionName_); }

void TTabulaDBDataSet::SetDatabaseName(const std::string& name) {
    const std::string normalized = NormalizeDatabaseName(name);
    if (normalized == databaseName_) return;
    // A refusal throws before the name is stored, so the old name stays.
    ChangeDatabase();
    databaseName_ = normalized;
}

void TTabulaDBDataSet::SetSessionName(const std::string& name) {
    if (name == sessionName_) return;
    ChangeDatabase();
    sessionName_ = name;
}

void TTabulaDBDataSet::ChangeDatabase() {
    if (Active()) throw EDatabaseError(messages::kDataSetOpen);
    // DatabaseChanged may give back references first; any still held then refuse the change.
    DatabaseChanged();
    if (references_ != 0) throw EDatabaseError(messages::kDatabaseOpen);
}

void TTabulaDBDataSet::AddReference(ReferenceBit bit) {
    // For example, Open then Prepare sets bits 1 and 2 (3) with one acquisition; if
    // AcquireDatabase throws, no bit is set.
    if (references_ == 0) {
        TTabulaSession& session = DataSetSession();
        database_ = &AcquireDatabase(session, databaseName_);
        database_->AddClient(this);
    }
    references_ |= bit;
}

void TTabulaDBDataSet::RemoveReference(ReferenceBit bit) {
    // A bit not held is ignored.
    if ((references_ & bit) == 0) return;
    references_ &= ~static_cast<unsigned>(bit);
    if (references_ != 0 || !database_) return;
    // ReleasingDatabase runs while database_ is still set, so statements can be freed in it.
    ReleasingDatabase();
    TTabulaDatabase* database = database_;
    database_ = nullptr;
    // The data set leaves the list before ReleaseDatabase, which may free a temporary database.
    database->RemoveClient(this);
    ReleaseDatabase(DataSetSession(), *database);
}

void TTabulaDBDataSet::DatabaseClosing(TTabulaDatabase& database) {
    if (&database != database_) return;
    if (Active()) {
        // Closing must not give back references to a database that goes away.
        database_ = nullptr;
        references_ = 0;
        SetActive(false);
    }
    // Engine objects are freed for a closed data set too.
    FreeEngineObjects();
    database_ = nullptr;
    references_ = 0;
}

}  // namespace db
