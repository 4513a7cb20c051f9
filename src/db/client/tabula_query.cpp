#include "db/client/tabula_query.h"

#include "base/text.h"
#include "db/client/client_messages.h"
#include "db/client/tabula_database.h"
#include "db/client/tabula_session.h"
#include "db/engine/data_directory.h"
#include "db/engine/sql_query.h"

namespace db {

TTabulaQuery::TTabulaQuery() = default;

TTabulaQuery::~TTabulaQuery() {
    try {
        Close();
        UnprepareQuery();
        RemoveReference(kRunReference);
    } catch (...) {
        // A query that goes away has nobody left to tell.
    }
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
}

void TTabulaQuery::PrepareQuery() {
    AddReference(kPrepareReference);
    try {
        if (!statement_) Prepare();
    } catch (...) {
        RemoveReference(kPrepareReference);
        throw;
    }
    preparedExplicitly_ = true;
}

void TTabulaQuery::UnprepareQuery() {
    Close();
    FreeStatement();
    preparedExplicitly_ = false;
    RemoveReference(kPrepareReference);
}

void TTabulaQuery::Prepare() {
    if (base::Trim(text_).empty()) throw EDatabaseError(messages::kNoSQLStatement);
    const TDataDirectory& directory = Database()->DataDirectory();
    auto statement =
        std::make_unique<TQueryStatement>(Database()->Storage(), directory.DatabaseName(), directory.Path());
    statement->Prepare(text_);
    statement_ = std::move(statement);
}

void TTabulaQuery::FreeStatement() { statement_.reset(); }

void TTabulaQuery::InternalOpen() {
    AddReference(kOpenReference);
    const bool implicit = !statement_;
    try {
        if (implicit) Prepare();
        std::unique_ptr<TDataCursor> cursor = ExecuteStatements();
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
        ExecuteStatements();
    } catch (...) {
        RemoveReference(kRunReference);
        throw;
    }
    RemoveReference(kRunReference);
}

std::unique_ptr<TDataCursor> TTabulaQuery::ExecuteStatements() {
    if (sql_.Count() == 0) throw EDatabaseError(messages::kNoSQLStatement);
    affectedRowCount_ = 0;
    totalExecutionTime_ = 0;
    planTexts_.clear();
    resultIsLive_ = false;
    if (BeforeExecute) BeforeExecute(*this);

    QueryExecuteOptions options;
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
    std::unique_ptr<TQueryStatement> following;
    TQueryStatement* current = statement_.get();
    for (;;) {
        result.reset();  // only the last statement's rows are kept
        QueryExecuteResult r = ExecuteOne(*current, options);
        affectedRowCount_ += r.RowsAffected;
        totalExecutionTime_ += r.Seconds;
        if (!r.Plan.empty()) planTexts_.push_back(std::move(r.Plan));
        result = std::move(r.Cursor);
        resultIsLive_ = result && r.Live;
        const sql::ParsedStatement& done = current->Statement();
        if (sql::OnlyBlanksRemain(text_, done.EndOffset)) break;
        const TDataDirectory& directory = Database()->DataDirectory();
        auto next = std::make_unique<TQueryStatement>(Database()->Storage(), directory.DatabaseName(), directory.Path());
        next->Prepare(text_, done.EndOffset, done.EndLine, done.EndColumn);
        following = std::move(next);
        current = following.get();
    }
    if (AfterExecute) AfterExecute(*this);
    return result;
}

QueryExecuteResult TTabulaQuery::ExecuteOne(TQueryStatement& statement, const QueryExecuteOptions& options) {
    for (;;) {
        try {
            QueryExecuteResult r = statement.Execute(options);
            if (!r.Completed) throw base::EAbort();
            return r;
        } catch (const base::EAbort&) {
            throw;
        } catch (const base::Exception& e) {
            TQueryErrorAction action = qaFail;
            if (OnQueryError) OnQueryError(*this, e, action);
            switch (action) {
            case qaContinue: return QueryExecuteResult{};
            case qaRetry: continue;
            case qaAbort: throw base::EAbort();
            case qaFail: throw;
            }
            throw;
        }
    }
}

}  // namespace db
