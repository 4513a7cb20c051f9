// The query component: SQL text run against a database of a session, its
// last SELECT giving the rows the data set reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/string_list.h"
#include "db/client/tabula_dataset.h"

namespace db {

class TQueryStatement;
struct QueryExecuteOptions;
struct QueryExecuteResult;

// What a failing statement's handler asks for: raise the failure, go on
// with the next statement, run the failing one again, or stop quietly.
enum TQueryErrorAction { qaFail, qaContinue, qaRetry, qaAbort };

class TTabulaQuery : public TTabulaDBDataSet {
public:
    TTabulaQuery();
    // Closes, unprepares and gives back every reference.
    ~TTabulaQuery() override;

    // The SQL text; every change closes and unprepares the query.
    const base::TStringList& SQL() const { return sql_; }
    void SetSQL(const std::string& text);
    void AddSQL(const std::string& line);
    void ClearSQL();

    bool ParamCheck = true;
    bool RequestLive = false;
    std::int64_t MaxRowCount = -1;  // no limit
    bool ReadOnly = false;
    // Ask the engine for the plan of each executed statement.
    bool GeneratePlan = false;

    bool IsPrepared() const { return statement_ != nullptr; }
    // An explicit prepare lasts across closing until UnprepareQuery.
    void PrepareQuery();
    void UnprepareQuery();
    // Runs the statements of the text; rows a SELECT gives are dropped.
    void RunStatements();

    std::int64_t AffectedRowCount() const { return affectedRowCount_; }
    double TotalExecutionTime() const { return totalExecutionTime_; }
    const std::vector<std::string>& PlanTexts() const { return planTexts_; }
    // Whether the open result is the source table's own cursor.
    bool ResultIsLive() const { return resultIsLive_; }

    // Progress of producing a result; setting Abort stops the query quietly.
    std::function<void(TTabulaQuery& sender, int percentDone, bool& abort)> OnQueryProgress;
    std::function<void(TTabulaQuery& sender)> BeforeExecute, AfterExecute;
    std::function<void(TTabulaQuery& sender, const base::Exception& e, TQueryErrorAction& action)> OnQueryError;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void ReleasingDatabase() override;
    void FreeEngineObjects() override;
    void DatabaseChanged() override;

private:
    void SQLChanged();
    void Prepare();
    void FreeStatement();
    std::unique_ptr<TDataCursor> ExecuteStatements();
    QueryExecuteResult ExecuteOne(TQueryStatement& statement, const QueryExecuteOptions& options);

    base::TStringList sql_;
    std::string text_;  // the SQL text, lines joined
    std::unique_ptr<TQueryStatement> statement_;
    bool preparedExplicitly_ = false;
    std::int64_t affectedRowCount_ = 0;
    double totalExecutionTime_ = 0;
    std::vector<std::string> planTexts_;
    bool resultIsLive_ = false;
};

}  // namespace db
