#include "db/engine/sql_query.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_set>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "db/engine/engine_error.h"
#include "db/engine/data_directory.h"
#include "db/engine/data_table.h"
#include "db/engine/field_text.h"
#include "db/engine/storage_session.h"
#include "db/engine/table_cursor.h"
#include "db/engine/table_data_file.h"
#include "db/engine/table_name_check.h"
#include "platform/file_names.h"

namespace db {
namespace {

constexpr char kEngineBuild[] = "4.26 Build 3";

[[noreturn]] void ExecutionError(const std::string& message) {
    EngineErrorContext context;
    context.Message = message;
    throw ETabulaEngineError(TABULA_SQLEXEC, context);
}

[[noreturn]] void ParseError(const std::string& message, int line, int column) {
    EngineErrorContext context;
    context.Message = message;
    context.Line = line;
    context.Column = column;
    throw ETabulaEngineError(TABULA_SQLPARSE, context);
}

// The name of a canned result: the first 5 digits of the thread's number and
// a counter that makes it unique in the process.
std::string CannedResultName() {
    static std::atomic<unsigned> counter{0};
    const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    std::string digits = base::IntToStr(static_cast<long long>(thread % 100000 + 100000)).substr(1);
    return digits + base::IntToStr(static_cast<long long>(counter++));
}

// The result column of a literal: its type, and its value as data bytes.
TFieldDefinition LiteralField(const sql::Token& literal, std::optional<std::string>& value) {
    TFieldDefinition f;
    if (literal.Kind == sql::TokenKind::String) {
        f.SetType(kTypeString);
        const int size = static_cast<int>(literal.Text.size());
        f.SetDeclaredSize(size < 1 ? 1 : size > kMaxStringSize ? kMaxStringSize : size);
    } else if (literal.Kind == sql::TokenKind::Integer) {
        const std::optional<std::int64_t> v = base::TryStrToInt64(literal.Text);
        const bool small = v && *v >= INT32_MIN && *v <= INT32_MAX;
        f.SetType(small ? kTypeInteger : kTypeLargeInt);
    } else {
        f.SetType(kTypeFloat);
    }
    f.ComputePhysicalWidth();
    value = FieldValueFromText(f, literal.Text);
    if (value && f.Type() == kTypeString) {
        if (value->empty()) value.reset();  // an empty text is stored as null
        else value->resize(static_cast<std::size_t>(f.PhysicalWidth()), '\0');
    }
    if (!value && literal.Kind != sql::TokenKind::String)
        ExecutionError("Invalid numeric value " + literal.Text);
    return f;
}

// The value a parameter marker takes.
const QueryParam& ParameterValue(const sql::ResultColumn& column, const QueryParams& params) {
    const QueryParam* found = nullptr;
    if (column.ParamName.empty()) {
        if (column.ParamNumber >= 1 && static_cast<std::size_t>(column.ParamNumber) <= params.size())
            found = &params[static_cast<std::size_t>(column.ParamNumber) - 1];
    } else {
        for (const QueryParam& p : params)
            if (base::SameText(p.Definition.Name(), column.ParamName)) {
                found = &p;
                break;
            }
    }
    if (!found) ExecutionError("No value for parameter " + (column.ParamName.empty() ? column.Origin : column.ParamName));
    return *found;
}

// The result column of a parameter: the type its value describes, which is
// checked before any of its bytes are used, since the value may come from a
// remote client.
TFieldDefinition ParameterField(const sql::ResultColumn& column, const QueryParam& value,
                                const std::string& statementName, std::optional<std::string>& data) {
    const std::string shown = column.ParamName.empty() ? column.Origin : column.ParamName;
    const TFieldDefinition& given = value.Definition;
    TFieldDefinition f;
    f.SetType(given.Type());
    f.SetSubtype(given.Subtype());
    f.SetDeclaredSize(given.DeclaredSize());
    f.SetDeclaredDecimals(given.DeclaredDecimals());
    const bool usable = f.Type() != kTypeUnknown && !f.IsBlob() && FieldTypeName(f.Type(), f.Subtype()) != "Unknown" &&
                        (!f.IsStringLike() || f.DeclaredSize() >= 1) && ValidDeclaredSize(f);
    if (!usable) ExecutionError("Parameter " + shown + " of this type is not supported in " + statementName);
    f.ComputePhysicalWidth();
    if (value.Data && value.Data->size() != static_cast<std::size_t>(f.PhysicalWidth()))
        ExecutionError("Invalid value for parameter " + shown);
    data = value.Data;
    // An empty text is null, as a stored string would be.
    if (data && f.Type() == kTypeString && (*data)[0] == '\0') data.reset();
    return f;
}

// Where one result column's value comes from: a slot of a source record,
// or a slot image of its own (a literal, or a record header field, which
// has no null flag).
struct ColumnSource {
    int source = -1;  // index of the source table; -1 for a literal
    int from = 0;     // slot offset in the source record
    bool pseudo = false;
    int width = 0;
    std::vector<std::uint8_t> own;  // null flag and data; empty for a null literal
};

}  // namespace

struct TQueryStatement::Binding {
    TFieldDefinition Result;       // the result column as the cursor describes it
    int Source = -1;               // index of the source table; -1 for a literal
    TFieldDefinition SourceField;  // where the value lies in the source record
    std::optional<std::string> Value;  // a literal's data bytes
};

TQueryStatement::TQueryStatement(TStorageSession& session, std::string databaseName, std::string directory)
    : session_(session), databaseName_(std::move(databaseName)), directory_(std::move(directory)) {}

TQueryStatement::~TQueryStatement() = default;

void TQueryStatement::Prepare(const std::string& text, std::size_t offset, int line, int column) {
    prepared_ = false;
    text_ = text;
    statement_ = sql::ParseStatement(text_, offset, line, column, session_.Engine().TableDataExtension);
    if (statement_.Kind == sql::StatementKind::Select) Bind(OpenSources(), nullptr);
    prepared_ = true;
}

std::vector<std::unique_ptr<TTableCursor>> TQueryStatement::OpenSources() const {
    std::vector<std::unique_ptr<TTableCursor>> sources;
    for (const sql::SourceTable& table : statement_.Tables) {
        // A path part "Memory" is the in-memory database, which the storage
        // session gives for that database name.
        const bool ownDirectory = !table.Directory.empty();
        const std::string name = ownDirectory ? base::ExtractFileName(table.TableName) : table.TableName;
        if (!ownDirectory) {
            RequireTableOfDatabase(name, directory_);
        } else if (!IsMemoryDatabase(table.Directory)) {
            // Opening a directory creates its lock file: a directory is only
            // opened for a table that is there.
            const std::string& extension = session_.Engine().TableDataExtension;
            const std::string path =
                base::IncludeTrailingPathDelimiter(base::NormalizePathDelimiters(base::Trim(table.Directory)));
            if (!IsTableOfDatabase(name) || !platform::FileExists(TableFileName(path, name, extension, extension)))
                RaiseTableError(TABULA_OSENOENT, TableErrorSite{TableBaseName(name, extension), path});
        }
        CursorOptions options;
        options.Exclusive = table.Exclusive;
        sources.push_back(std::make_unique<TTableCursor>(session_, ownDirectory ? table.Directory : databaseName_,
                                                         ownDirectory ? table.Directory : directory_, name,
                                                         options));
    }
    return sources;
}

std::vector<TQueryStatement::Binding> TQueryStatement::Bind(
    const std::vector<std::unique_ptr<TTableCursor>>& sources, const QueryParams* params) const {
    std::vector<Binding> bindings;
    auto bindField = [&](std::size_t source, const TFieldDefinition& field, const std::string& name,
                         const std::string& origin) {
        Binding b;
        b.Source = static_cast<int>(source);
        b.SourceField = field;
        b.Result = field;
        b.Result.ClearRunTimePart();
        b.Result.SetName(name);
        SetResultOrigin(b.Result, origin);
        SetResultSourceField(b.Result, field.IsPseudo() ? 0 : field.Number());
        const std::string& own = statement_.Tables[source].Directory;
        SetResultSourceDirectory(b.Result, own.empty() ? directory_ : own);
        bindings.push_back(std::move(b));
    };

    if (statement_.SelectAll) {
        for (std::size_t i = 0; i < sources.size(); ++i)
            for (const TFieldDefinition& f : sources[i]->Fields()) bindField(i, f, f.Name(), f.Name());
        return bindings;
    }
    for (const sql::ResultColumn& column : statement_.Columns) {
        if (column.IsParameter) {
            if (!params) continue;
            Binding b;
            b.Result = ParameterField(column, ParameterValue(column, *params), statement_.StatementName, b.Value);
            b.Result.SetName(column.Name);
            SetResultOrigin(b.Result, column.Origin);
            bindings.push_back(std::move(b));
            continue;
        }
        if (column.Computed) {
            Binding b;
            b.Result = LiteralField(column.Literal, b.Value);
            b.Result.SetName(column.Name);
            SetResultOrigin(b.Result, column.Origin);
            bindings.push_back(std::move(b));
            continue;
        }
        const TFieldDefinition* found = nullptr;
        std::size_t source = 0;
        for (std::size_t i = 0; i < sources.size() && !found; ++i) {
            if (!column.Qualifier.empty() &&
                !base::SameText(column.Qualifier, statement_.Tables[i].CorrelationName))
                continue;
            found = FindField(sources[i]->Fields(), column.Column);
            source = i;
        }
        if (!found)
            ParseError("Expected column name but instead found " + column.Column + " in " + statement_.StatementName,
                       column.Line, column.Col);
        bindField(source, *found, column.Name, column.Origin);
    }
    return bindings;
}

QueryExecuteResult TQueryStatement::Execute(const QueryExecuteOptions& options) {
    if (!prepared_) ExecutionError("The statement has not been prepared");
    if (statement_.Kind != sql::StatementKind::Select)
        ExecutionError(statement_.StatementName + " is not supported");
    return ExecuteSelect(options);
}

QueryExecuteResult TQueryStatement::ExecuteSelect(const QueryExecuteOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    if (!statement_.IntoTable.empty()) ExecutionError("INTO is not supported in " + statement_.StatementName);

    Sources sources = OpenSources();
    const std::vector<Binding> bindings = Bind(sources, &options.Params);
    const std::vector<std::string> tableLines = PlanTableLines(sources);

    QueryExecuteResult result;
    result.Live = LiveResultPossible(options, sources, bindings);
    if (result.Live)
        ProduceLive(std::move(sources), bindings, options, result);
    else
        ProduceCanned(std::move(sources), bindings, options, result);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.WantPlan) result.Plan = PlanText(tableLines, result);
    return result;
}

bool TQueryStatement::LiveResultPossible(const QueryExecuteOptions& options, const Sources& sources,
                                         const std::vector<Binding>& bindings) const {
    bool live = options.RequestLive && !statement_.Distinct && sources.size() == 1;
    for (const Binding& b : bindings) live = live && b.Source >= 0;
    return live;
}

void TQueryStatement::ProduceLive(Sources sources, const std::vector<Binding>& bindings,
                                  const QueryExecuteOptions& options, QueryExecuteResult& result) const {
    FieldList fields;
    for (const Binding& b : bindings) {
        TFieldDefinition f = b.SourceField;
        f.SetName(b.Result.Name());
        SetResultOrigin(f, ResultOrigin(b.Result));
        fields.push_back(f);
    }
    result.Cursor = std::make_unique<TLiveCursor>(std::move(sources[0]), std::move(fields));
    result.RowsAffected = result.Cursor->RecordCount();
    if (options.OnProgress && !options.OnProgress(100)) result.Completed = false;
}

// The progress events of a canned result: the percentage of the first
// source table's records visited, each time it grew by at least the step
// since the last event, and a final 100 unless that was given already. An
// event that returns false cancels.
class TQueryStatement::CannedProgress {
public:
    CannedProgress(const QueryExecuteOptions& options, std::int64_t outerCount)
        : onProgress_(options.OnProgress),
          outerCount_(outerCount),
          step_(options.ProgressSteps == 0 ? 101 : std::max(1, 100 / options.ProgressSteps)) {
        PlanNextCheck();
    }

    // The first table moved on to its next record: false when an event
    // that was due cancelled.
    bool OuterAdvanced() {
        if (++visited_ < nextCheck_) return true;
        const int percent = outerCount_ > 0 ? static_cast<int>((visited_ - 1) * 100 / outerCount_) : 100;
        return percent - lastReported_ < step_ || Report(percent);
    }
    // The final 100: false when it cancelled.
    bool Finish() { return reported100_ || Report(100); }

private:
    bool Report(int percent) {
        if (!onProgress_) return true;
        lastReported_ = percent;
        if (percent >= 100) reported100_ = true;
        PlanNextCheck();
        return onProgress_(percent);
    }
    // The first visit count whose percentage is a step above the last one
    // reported, so that the row loop divides only when an event is due.
    void PlanNextCheck() {
        const std::int64_t due = (static_cast<std::int64_t>(lastReported_) + step_) * outerCount_;
        nextCheck_ = (due + 99) / 100 + 1;
    }

    const std::function<bool(int)>& onProgress_;
    const std::int64_t outerCount_;
    const int step_;
    int lastReported_ = 0;
    bool reported100_ = false;
    std::int64_t visited_ = 1;  // the loop starts on the first record
    std::int64_t nextCheck_ = 0;
};

void TQueryStatement::ProduceCanned(Sources sources, const std::vector<Binding>& bindings,
                                    const QueryExecuteOptions& options, QueryExecuteResult& result) const {
    FieldList fields;
    for (const Binding& b : bindings) fields.push_back(b.Result);
    auto canned = std::make_unique<TCannedCursor>("query (" + CannedResultName() + ")", std::move(fields));

    // Every combination of the source tables' live records, the first table
    // varying slowest; progress follows the first table.
    const std::int64_t outerCount = sources.empty() ? 0 : sources[0]->Table().Data().Header().LogicalRecordCount();
    std::int64_t expected = sources.empty() ? 0 : 1;
    for (const auto& s : sources) expected *= s->Table().Data().Header().LogicalRecordCount();
    if (options.MaxRowCount >= 0 && expected > options.MaxRowCount) expected = options.MaxRowCount;
    canned->Reserve(expected);

    CannedProgress progress(options, outerCount);
    result.Completed = FillCanned(sources, bindings, options.MaxRowCount, progress, *canned);
    if (result.Completed && !progress.Finish()) result.Completed = false;
    sources.clear();
    canned->SetToBegin();
    result.RowsAffected = canned->RecordCount();
    result.Cursor = std::move(canned);
}

bool TQueryStatement::FillCanned(Sources& sources, const std::vector<Binding>& bindings, std::int64_t maxRows,
                                 CannedProgress& progress, TCannedCursor& canned) const {
    const FieldList& laidOut = canned.Fields();
    bool rows = !sources.empty();
    for (auto& s : sources) {
        s->First();
        rows = rows && s->Next();
    }
    std::unordered_set<std::string> seen;
    // Each column's slot: in the current source record, or an image of its
    // own for literals and record header fields.
    std::vector<ColumnSource> columns(bindings.size());
    std::vector<const std::uint8_t*> slots(bindings.size(), nullptr);
    for (std::size_t c = 0; c < bindings.size(); ++c) {
        const Binding& b = bindings[c];
        ColumnSource& column = columns[c];
        column.source = b.Source;
        column.from = b.SourceField.SlotOffset();
        column.pseudo = b.Source >= 0 && b.SourceField.IsPseudo();
        column.width = SlotDataWidth(laidOut[c]);
        if (column.pseudo || b.Value) {
            column.own.assign(1 + static_cast<std::size_t>(column.width), 0);
            column.own[0] = 1;
            if (b.Value)
                std::memcpy(column.own.data() + 1, b.Value->data(),
                            std::min(b.Value->size(), static_cast<std::size_t>(column.width)));
        }
        slots[c] = column.own.empty() ? nullptr : column.own.data();
    }
    while (rows && (maxRows < 0 || canned.RecordCount() < maxRows)) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            ColumnSource& column = columns[c];
            if (column.source < 0) continue;
            const std::uint8_t* record = sources[static_cast<std::size_t>(column.source)]->Record();
            if (column.pseudo)
                std::memcpy(column.own.data() + 1, record + column.from, static_cast<std::size_t>(column.width));
            else
                slots[c] = record + column.from;
        }
        canned.AppendRow(slots.data());
        if (statement_.Distinct && !seen.emplace(canned.LastRow()).second) canned.DropLastRow();

        // The next combination: the last table moves first.
        std::size_t level = sources.size();
        for (;;) {
            --level;
            if (sources[level]->Next()) break;
            if (level == 0) return true;
            sources[level]->First();
            sources[level]->Next();  // not empty: it gave a record before
        }
        if (level == 0 && !progress.OuterAdvanced()) return false;
    }
    return true;
}

std::vector<std::string> TQueryStatement::PlanTableLines(const Sources& sources) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const sql::SourceTable& t = statement_.Tables[i];
        lines.push_back(t.TableName + " (" + t.CorrelationName + ") table opened " +
                        (t.Exclusive ? "exclusive" : "shared") + ", has " +
                        base::IntToStr(static_cast<long long>(sources[i]->Table().Data().Header().LogicalRecordCount())) +
                        " rows");
    }
    return lines;
}

std::string TQueryStatement::PlanText(const std::vector<std::string>& tableLines,
                                      const QueryExecuteResult& result) const {
    const std::string rule(80, '=');
    std::string plan = rule + "\r\nSQL statement (Executed with " + kEngineBuild + ")\r\n" + rule + "\r\n\r\n" +
                       statement_.Text + "\r\n\r\nTables Involved\r\n---------------\r\n\r\n";
    for (const std::string& l : tableLines) plan += l + "\r\n";
    plan += "\r\nResult Set Generation\r\n---------------------\r\n\r\n";
    plan += result.Live ? "Result set will be live\r\n\r\n" : "Result set will be canned\r\n\r\n";
    plan += "Result set will consist of one or more rows\r\n";
    if (result.Live)
        plan += "\r\nResult set will be in physical record order for the table " + statement_.Tables[0].TableName +
                "\r\n";
    plan += "\r\n" + rule + "\r\n>>>>> " + base::IntToStr(static_cast<long long>(result.RowsAffected)) +
            " rows affected in " + base::Format("%.3f", {result.Seconds}) + " seconds\r\n" + rule + "\r\n";
    return plan;
}

}  // namespace db
