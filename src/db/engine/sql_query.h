// One prepared SQL statement of a local session: parsing and binding at
// prepare, and at execution the result cursor of a SELECT (live or canned),
// its row count, its plan and its progress. Statement kinds the engine does
// not execute are refused at execution with error 11950.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/engine/sql_result_cursor.h"
#include "db/engine/sql_statement.h"

namespace db {

class TStorageSession;
class TTableCursor;

// The value of one parameter as the statement takes it: a field definition
// record (the parameter's name, type, subtype and declared size) and, unless
// the value is null, the field's data bytes as a record slot holds them
// (its physical width). Remote execution sends the same pair.
struct QueryParam {
    TFieldDefinition Definition;
    std::optional<std::string> Data;
};
using QueryParams = std::vector<QueryParam>;

struct QueryExecuteOptions {
    bool RequestLive = false;
    std::int64_t MaxRowCount = -1;  // -1: no limit
    bool WantPlan = false;
    // Progress events come each time the percentage done grew by at least
    // 100 / ProgressSteps (0: only the final 100). Returning false cancels.
    std::uint16_t ProgressSteps = 20;
    std::function<bool(int percentDone)> OnProgress;
    // ":NAME" markers take the value whose definition has that name (ignoring
    // case); "#n" markers the n-th value.
    QueryParams Params;
};

struct QueryExecuteResult {
    std::unique_ptr<TDataCursor> Cursor;  // none for a statement without rows
    std::int64_t RowsAffected = 0;
    double Seconds = 0;
    std::string Plan;        // empty unless asked for
    bool Completed = true;   // false when the progress event cancelled
    bool Live = false;
};

class TQueryStatement {
public:
    // databaseName and directory are those of the session's database: the
    // tables named without a path part are found there.
    TQueryStatement(TStorageSession& session, std::string databaseName, std::string directory);
    ~TQueryStatement();
    TQueryStatement(const TQueryStatement&) = delete;
    TQueryStatement& operator=(const TQueryStatement&) = delete;

    // Parses the statement that starts at offset (line and column of that
    // place) and, for a SELECT, opens its tables to bind the columns; they
    // are closed again before this returns, on every path.
    void Prepare(const std::string& text, std::size_t offset = 0, int line = 1, int column = 1);
    bool Prepared() const { return prepared_; }
    const sql::ParsedStatement& Statement() const { return statement_; }
    // The number of distinct parameters of the statement.
    std::size_t ParameterCount() const { return statement_.Parameters.size(); }

    QueryExecuteResult Execute(const QueryExecuteOptions& options = {});

private:
    struct Binding;
    class CannedProgress;
    using Sources = std::vector<std::unique_ptr<TTableCursor>>;
    Sources OpenSources() const;
    // Without params (at prepare) parameter columns are only checked for form.
    std::vector<Binding> Bind(const Sources& sources, const QueryParams* params) const;

    // A SELECT: its sources opened and bound, the choice between a live and
    // a canned result, the result produced, the plan written.
    QueryExecuteResult ExecuteSelect(const QueryExecuteOptions& options);
    // Live when asked for, with one source table, no DISTINCT and only
    // columns of that table.
    bool LiveResultPossible(const QueryExecuteOptions& options, const Sources& sources,
                            const std::vector<Binding>& bindings) const;
    // The result is the source table's own cursor.
    void ProduceLive(Sources sources, const std::vector<Binding>& bindings, const QueryExecuteOptions& options,
                     QueryExecuteResult& result) const;
    // The rows are copied into a result table of their own; progress
    // events come as the first source table is read.
    void ProduceCanned(Sources sources, const std::vector<Binding>& bindings, const QueryExecuteOptions& options,
                       QueryExecuteResult& result) const;
    // The row loop of a canned result: false when a progress event cancelled.
    bool FillCanned(Sources& sources, const std::vector<Binding>& bindings, std::int64_t maxRows,
                    CannedProgress& progress, TCannedCursor& canned) const;
    // One plan line per source table: its name, how it was opened, its rows.
    std::vector<std::string> PlanTableLines(const Sources& sources) const;
    std::string PlanText(const std::vector<std::string>& tableLines, const QueryExecuteResult& result) const;

    TStorageSession& session_;
    std::string databaseName_;
    std::string directory_;
    std::string text_;
    sql::ParsedStatement statement_;
    bool prepared_ = false;
};

}  // namespace db
