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
#include "db/client/data_source.h"
#include "db/client/tabula_dataset.h"
#include "db/client/tabula_params.h"

namespace db {

class TQueryStatement;
class TTabulaQuery;
struct RemotePreparedStatement;
struct QueryExecuteOptions;
struct QueryExecuteResult;

// The object that writes the changes made to a query's rows where the
// result cannot take them itself. It serves one query at a time; either
// side going away unlinks the other.
class TDataSetUpdateObject {
public:
    TDataSetUpdateObject() = default;
    virtual ~TDataSetUpdateObject();
    TDataSetUpdateObject(const TDataSetUpdateObject&) = delete;
    TDataSetUpdateObject& operator=(const TDataSetUpdateObject&) = delete;

    TTabulaQuery* DataSet() const { return dataSet_; }

private:
    friend class TTabulaQuery;
    TTabulaQuery* dataSet_ = nullptr;
};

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

    // The parameters; with ParamCheck they are rebuilt from every new text.
    TParams& Params() { return params_; }
    const TParams& Params() const { return params_; }
    bool ParamCheck = true;
    bool RequestLive = false;
    std::int64_t MaxRowCount = -1;  // no limit
    bool ReadOnly = false;
    // Ask the engine for the plan of each executed statement.
    bool GeneratePlan = false;

    // The master whose current row gives the values of the parameters that
    // have none of their own (matched to its fields by name); an open query
    // runs again when the master moves and closes with it. Refused with
    // "Circular data links are not allowed" when the master follows this
    // query through a chain of sources.
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSource* MasterSource() const override { return dataSource_; }

    // None by default; setting one takes it from the query it served.
    TDataSetUpdateObject* UpdateObject() const { return updateObject_; }
    void SetUpdateObject(TDataSetUpdateObject* object);

    bool IsPrepared() const { return statement_ != nullptr || remoteStatement_ != nullptr; }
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
    // Raised before the parameter values are bound, after the master's values
    // were taken, so that a handler can give or change them.
    std::function<void(TTabulaQuery& sender)> OnGetParams;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void ReleasingDatabase() override;
    void FreeEngineObjects() override;
    void DatabaseChanged() override;

private:
    // Follows the master of DataSource for the query.
    class MasterLink : public TDataLink {
    public:
        explicit MasterLink(TTabulaQuery& query) : query_(query) {}
        const TTabulaBaseDataSet* LinkOwner() const override { return &query_; }
        void MasterClosed() override;
        void MasterRecordChanged() override;
        void SourceGone() override { query_.dataSource_ = nullptr; }

    private:
        TTabulaQuery& query_;
    };

    void SQLChanged();
    QueryParams BindParams();
    void Prepare();
    void FreeStatement();
    // A statement of the text on the database server, starting at offset.
    std::unique_ptr<RemotePreparedStatement> PrepareRemote(std::size_t offset, int line, int column);
    std::unique_ptr<TDataCursor> ExecuteStatements();
    QueryExecuteResult ExecuteOne(const std::function<QueryExecuteResult()>& execute);

    base::TStringList sql_;
    std::string text_;  // the SQL text, lines joined
    std::unique_ptr<TQueryStatement> statement_;
    std::unique_ptr<RemotePreparedStatement> remoteStatement_;
    bool preparedExplicitly_ = false;
    std::int64_t affectedRowCount_ = 0;
    double totalExecutionTime_ = 0;
    std::vector<std::string> planTexts_;
    bool resultIsLive_ = false;
    TParams params_;
    TDataSource* dataSource_ = nullptr;
    MasterLink masterLink_{*this};
    TDataSetUpdateObject* updateObject_ = nullptr;
};

}  // namespace db
