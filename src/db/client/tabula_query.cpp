/*
 * Runs SQL text that can hold several statements, against a local database or a remote one. Every
 * edit of the text goes through SQLChanged, which closes and unprepares the query, caches the text
 * and rebuilds the parameter list. Prepare creates the statement for the first statement in the
 * text. ExecuteStatements binds the parameters once, runs each statement in turn, prepares the
 * next one from where the previous one ended and keeps only the last result cursor. Prepare, open
 * and run references are taken around each use and released on failure, and MasterLink re-runs an
 * open detail whenever its master row changes.
 */
#include "db/client/tabula_query.h"

#include "base/format.h"
#include "base/text.h"
#include "db/client/client_messages.h"
#include "db/client/remote_query.h"
#include "db/client/tabula_database.h"
#include "db/client/tabula_session.h"
#include "db/engine/data_directory.h"
#include "db/engine/sql_query.h"

namespace db {

TDataSetUpdateObject::~TDataSetUpdateObject() {
    // Clears the data set's link back to this object, so it is not left pointing at a destroyed
    // one.
    if (dataSet_) dataSet_->SetUpdateObject(nullptr);
}

TTabulaQuery::TTabulaQuery() = default;

TTabulaQuery::~TTabulaQuery() {
    try {
        // Any of these may raise, and a destructor must not let that escape.
        Close();
        UnprepareQuery();
        RemoveReference(kRunReference);
    } catch (...) {
        // A query that goes away has nobody left to tell.
    }
    // Runs outside the try block, so it happens even when closing raised.
    SetUpdateObject(nullptr);
    if (dataSource_) dataSource_->RemoveLink(&masterLink_);
}

void TTabulaQuery::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    // A source for which FollowsInChain(its data set, this) holds is refused, and the old source
    // stays linked.
    if (source && FollowsInChain(source->DataSet(), this)) throw EDatabaseError(messages::kCircularDataLink);
    if (dataSource_) dataSource_->RemoveLink(&masterLink_);
    dataSource_ = source;
    if (dataSource_) dataSource_->AddLink(&masterLink_);
}

void TTabulaQuery::SetUpdateObject(TDataSetUpdateObject* object) {
    if (object == updateObject_) return;
    // The link is one-to-one: the old object loses this query, and the new one is taken away from
    // any data set it served before.
    if (updateObject_) updateObject_->dataSet_ = nullptr;
    if (object && object->dataSet_) object->dataSet_->updateObject_ = nullptr;
    updateObject_ = object;
    if (updateObject_) updateObject_->dataSet_ = this;
}

void TTabulaQuery::MasterLink::MasterClosed() { query_.Close(); }

// An open detail runs again with the values of the master's new row.
void TTabulaQuery::MasterLink::MasterRecordChanged() {
    if (!query_.Active()) return;
    // Reopening runs BindParams again, which picks up the new master row's values.
    query_.Close();
    query_.Open();
}

void TTabulaQuery::SetSQL(const std::string& text) {
    sql_.SetText(text);
    SQLChanged();
}

void TTabulaQuery::AddSQL(const std::string& line) {
    sql_.Add(line);
    SQLChanged();
}

void TTabulaQuery::ClearSQL() {
    sql_.Clear();
    SQLChanged();
}

// The statement position goes back to the start of the text (line 1,
// column 1) with the query closed and unprepared.
void TTabulaQuery::SQLChanged() {
    Close();
    UnprepareQuery();
    text_ = sql_.Text();
    // With ParamCheck off, the list stays as built by CreateParam; Rebuild keeps the values of
    // parameters whose names remain.
    if (ParamCheck) params_.Rebuild(sql::ParameterNames(text_));
}

// Parameters without a value of their own take the master's field of the
// same name (and stay unbound, so that the next row gives its own value);
// OnGetParams may then give or change values. Any parameter still without a
// value stops the execution before the engine sees it.
QueryParams TTabulaQuery::BindParams() {
    const TTabulaBaseDataSet* master = dataSource_ ? dataSource_->DataSet() : nullptr;
    // Records which parameters received a master value during this execution.
    std::vector<bool> fromMaster(static_cast<std::size_t>(params_.Count()), false);
    for (int i = 0; i < params_.Count(); ++i) {
        TParam& param = params_.Items(i);
        // Bound parameters keep their own value; with no active master there is nothing to take.
        if (param.Bound() || !master || !master->Active()) continue;
        if (const TField* field = master->FindField(param.Name())) {
            param.AssignField(*field);
            // AssignField marks the parameter bound, so this resets it for the next row.
            param.SetBound(false);
            fromMaster[static_cast<std::size_t>(i)] = true;
        }
    }
    // The handler already sees the values taken from the master.
    if (OnGetParams) OnGetParams(*this);
    for (int i = 0; i < params_.Count(); ++i) {
        const TParam& param = params_.Items(i);
        // A parameter that is unbound, and whose name the master lacks or whose master is
        // inactive, stops execution with an error naming it.
        if (!param.Bound() && !fromMaster[static_cast<std::size_t>(i)])
            throw EDatabaseError(base::Format(messages::kNoParamValue, {param.Name()}));
    }
    return params_.Values();
}

void TTabulaQuery::PrepareQuery() {
    // The reference is taken before preparing and released again if preparing raises.
    AddReference(kPrepareReference);
    try {
        // A statement already prepared, for example implicitly by Open, is reused.
        if (!statement_) Prepare();
    } catch (...) {
        RemoveReference(kPrepareReference);
        throw;
    }
    // Marks the statement to be kept when ReleasingDatabase runs.
    preparedExplicitly_ = true;
}

void TTabulaQuery::UnprepareQuery() {
    // Closes first, so no open cursor outlives the statement being freed.
    Close();
    FreeStatement();
    preparedExplicitly_ = false;
    RemoveReference(kPrepareReference);
}

void TTabulaQuery::Prepare() {
    // Text made only of whitespace is refused.
    if (base::Trim(text_).empty()) throw EDatabaseError(messages::kNoSQLStatement);
    if (Database()->IsRemote()) {
        remoteStatement_ = PrepareRemote(0, 1, 1);
        return;
    }
    const TDataDirectory& directory = Database()->DataDirectory();
    auto statement =
        std::make_unique<TQueryStatement>(Database()->Storage(), directory.DatabaseName(), directory.Path());
    // statement_ is assigned only after Prepare succeeds, so a failure leaves it empty.
    statement->Prepare(text_);
    statement_ = std::move(statement);
}

// The text's own parser finds where the statement ends; the server gets
// the statement's text and where it begins.
std::unique_ptr<RemotePreparedStatement> TTabulaQuery::PrepareRemote(std::size_t offset, int line, int column) {
    auto prepared = std::make_unique<RemotePreparedStatement>();
    // Parsed holds one statement's text and its end position, which ExecuteStatements continues
    // from.
    prepared->Parsed = sql::ParseStatement(text_, offset, line, column);
    prepared->Statement = std::make_unique<TRemoteStatement>(Database()->Link(), Database()->RemoteHandle());
    prepared->Statement->Prepare(prepared->Parsed.Text, RequestLive, MaxRowCount, line, column);
    return prepared;
}

void TTabulaQuery::FreeStatement() {
    statement_.reset();
    remoteStatement_.reset();
}

void TTabulaQuery::InternalOpen() {
    AddReference(kOpenReference);
    // A statement prepared here is freed again only when opening fails.
    const bool implicit = !statement_;
    try {
        if (implicit) Prepare();
        std::unique_ptr<TDataCursor> cursor = ExecuteStatements();
        // A text whose final statement yields no result rows cannot be opened.
        if (!cursor) throw EDatabaseError(messages::kNoTableHandle);
        SetCursor(std::move(cursor));
    } catch (...) {
        FreeCursor();
        if (implicit) FreeStatement();
        RemoveReference(kOpenReference);
        throw;
    }
}

void TTabulaQuery::InternalClose() {
    FreeCursor();
    resultIsLive_ = false;
    RemoveReference(kOpenReference);
}

void TTabulaQuery::ReleasingDatabase() {
    // Only an implicitly prepared statement is given up with the database.
    if (!preparedExplicitly_) FreeStatement();
}

void TTabulaQuery::FreeEngineObjects() {
    FreeCursor();
    FreeStatement();
    preparedExplicitly_ = false;
}

void TTabulaQuery::DatabaseChanged() { UnprepareQuery(); }

void TTabulaQuery::RunStatements() {
    AddReference(kRunReference);
    try {
        if (!statement_) Prepare();
        // The result cursor is discarded; only counts, time and plans remain.
        ExecuteStatements();
    } catch (...) {
        RemoveReference(kRunReference);
        throw;
    }
    RemoveReference(kRunReference);
}

std::unique_ptr<TDataCursor> TTabulaQuery::ExecuteStatements() {
    if (sql_.Count() == 0) throw EDatabaseError(messages::kNoSQLStatement);
    // Totals cover one execution of the whole text.
    affectedRowCount_ = 0;
    totalExecutionTime_ = 0;
    planTexts_.clear();
    resultIsLive_ = false;
    if (BeforeExecute) BeforeExecute(*this);

    QueryExecuteOptions options;
    // Parameters are bound once and the same values go to every statement in the text.
    options.Params = BindParams();
    options.RequestLive = RequestLive;
    options.MaxRowCount = MaxRowCount;
    options.WantPlan = GeneratePlan;
    options.ProgressSteps = DataSetSession().ProgressSteps();
    if (OnQueryProgress)
        options.OnProgress = [this](int percent) {
            bool abort = false;
            OnQueryProgress(*this, percent, abort);
            return !abort;
        };

    std::unique_ptr<TDataCursor> result;
    // Owns the statement prepared for a later part of the text; reassigning it frees the previous
    // one.
    std::unique_ptr<TQueryStatement> following;
    std::unique_ptr<RemotePreparedStatement> followingRemote;
    TQueryStatement* current = statement_.get();
    RemotePreparedStatement* currentRemote = remoteStatement_.get();
    for (;;) {
        // Example: for "INSERT ...; SELECT ...", the insert's cursor is dropped, the select's is
        // returned and both row counts are summed.
        result.reset();  // only the last statement's rows are kept
        QueryExecuteResult r = currentRemote
                                   ? ExecuteOne([&] { return currentRemote->Statement->Execute(options); })
                                   : ExecuteOne([&] { return current->Execute(options); });
        affectedRowCount_ += r.RowsAffected;
        totalExecutionTime_ += r.Seconds;
        if (!r.Plan.empty()) planTexts_.push_back(std::move(r.Plan));
        result = std::move(r.Cursor);
        resultIsLive_ = result && r.Live;
        // A later statement's result needs its statement on the server.
        if (result && followingRemote && currentRemote == followingRemote.get())
            static_cast<TRemoteCursor&>(*result).AdoptStatement(std::move(followingRemote->Statement));
        const sql::ParsedStatement& done = currentRemote ? currentRemote->Parsed : current->Statement();
        // Stops once only blanks follow the end of the statement just run.
        if (sql::OnlyBlanksRemain(text_, done.EndOffset)) break;
        if (currentRemote) {
            // The next statement starts at the previous one's end offset, line and column.
            followingRemote = PrepareRemote(done.EndOffset, done.EndLine, done.EndColumn);
            currentRemote = followingRemote.get();
            continue;
        }
        const TDataDirectory& directory = Database()->DataDirectory();
        auto next = std::make_unique<TQueryStatement>(Database()->Storage(), directory.DatabaseName(), directory.Path());
        next->Prepare(text_, done.EndOffset, done.EndLine, done.EndColumn);
        following = std::move(next);
        current = following.get();
    }
    // Runs only after every statement has succeeded.
    if (AfterExecute) AfterExecute(*this);
    return result;
}

QueryExecuteResult TTabulaQuery::ExecuteOne(const std::function<QueryExecuteResult()>& execute) {
    for (;;) {
        try {
            QueryExecuteResult r = execute();
            // An incomplete run, such as one stopped from the progress callback, becomes an abort.
            if (!r.Completed) throw base::EAbort();
            return r;
        } catch (const base::EAbort&) {
            // Aborts pass through without consulting OnQueryError.
            throw;
        } catch (const base::Exception& e) {
            // With no handler, the error is raised as it is.
            TQueryErrorAction action = qaFail;
            if (OnQueryError) OnQueryError(*this, e, action);
            switch (action) {
            // Skips this statement with a default-constructed result and moves on to the next.
            case qaContinue: return QueryExecuteResult{};
            // Runs the same statement again, as often as the handler asks.
            case qaRetry: continue;
            case qaAbort: throw base::EAbort();
            case qaFail: throw;
            }
            // Reached only for action values outside the four cases.
            throw;
        }
    }
}

}  // namespace db
