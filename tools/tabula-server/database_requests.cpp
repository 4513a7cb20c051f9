// The requests for databases, statements and result cursors, executed with
// the storage engine and SQL of a local session. A client reaches only the
// databases the configuration names, and only tables inside them.
#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/engine_error.h"
#include "db/engine/sql_statement.h"
#include "db/remote/request_codes.h"
#include "platform/file_names.h"
#include "platform/local_clock.h"
#include "request_context.h"
#include "request_dispatch.h"
#include "server.h"
#include "session_objects.h"

namespace tabula_server {
namespace {

// Longer SQL texts are refused before parsing.
constexpr std::size_t kMaxSqlText = 1024 * 1024;
// A row reply stops adding groups beyond this many payload bytes; the
// client asks again for the rest.
constexpr std::size_t kRowReplyBudget = 8 * 1024 * 1024;

// Copies every context field of a caught engine error into a fresh context, so that InDatabase can
// rewrite the database and table names before rethrowing with the same error code.
db::EngineErrorContext ContextOf(const db::ETabulaEngineError& e) {
    db::EngineErrorContext c;
    c.Server = e.ContextServer;
    c.User = e.ContextUser;
    c.Database = e.ContextDatabase;
    c.Table = e.ContextTable;
    c.Field = e.ContextField;
    c.Index = e.ContextIndex;
    c.Message = e.ContextMessage;
    c.Procedure = e.ContextProcedure;
    c.Event = e.ContextEvent;
    c.Line = e.ContextLine;
    c.Column = e.ContextColumn;
    c.SystemErrorCode = e.SystemErrorCode;
    c.SocketError = e.SocketError;
    return c;
}

// Runs engine work for a database: its errors name the database as the
// client knows it, never the server's directory.
template <class Work>
auto InDatabase(const OpenDatabase& database, Work work) -> decltype(work()) {
    // Only db::ETabulaEngineError is caught and rethrown; other exceptions pass through unchanged.
    // The new error keeps the engine's code, replaces Database with the name the client opened,
    // and passes Table through NormalizePathDelimiters and then ExtractFileName.
    try {
        return work();
    } catch (const db::ETabulaEngineError& e) {
        db::EngineErrorContext c = ContextOf(e);
        c.Database = database.Name;
        c.Table = base::ExtractFileName(base::NormalizePathDelimiters(c.Table));
        throw db::ETabulaEngineError(e.EngineErrorCode, c);
    }
}

// Always throws an engine error whose context carries only the database name and the message,
// which is empty by default. Because it is [[noreturn]], callers can use it as a one-line guard.
[[noreturn]] void Refuse(std::uint16_t code, const std::string& database, const std::string& message = "") {
    db::EngineErrorContext c;
    c.Database = database;
    c.Message = message;
    throw db::ETabulaEngineError(code, c);
}

// Dereferences the session without a check. Every handler here is registered with the default
// needsLogin of true.
SessionObjects& Objects(RequestContext& context) { return *context.Session->Objects; }

// A table named with a path part (or a drive, or an INTO target) would
// reach beyond the database: refused before any file is touched.
void CheckTablesStayInside(const db::sql::ParsedStatement& statement, const RequestContext& context,
                           const OpenDatabase& database) {
    // Each refusal carries the session's user, the client-facing database name and the offending
    // table text, and is raised as TABULA_REMOTENOTAUTH.
    auto refuse = [&](const std::string& what) {
        db::EngineErrorContext c;
        c.User = context.Session->User;
        c.Database = database.Name;
        c.Table = what;
        c.Message = "A table is named by its name within the database only";
        throw db::ETabulaEngineError(db::TABULA_REMOTENOTAUTH, c);
    };
    // An INTO target is refused whatever its name.
    if (!statement.IntoTable.empty()) refuse(statement.IntoTable);
    // A source table passes only with an empty Directory, a name free of '/', '\\' and ':', and a
    // name other than "..". So "orders" passes, while "sub/orders", "c:orders" and ".." are each
    // refused.
    for (const db::sql::SourceTable& t : statement.Tables)
        if (!t.Directory.empty() || t.TableName.find_first_of("/\\:") != std::string::npos || t.TableName == "..")
            refuse(t.TableName);
}

// Held results are expected to be TCannedCursor. Any other row source is refused here, and
// AddRowGroup relies on the downcast for the row length.
db::TCannedCursor& Canned(ResultCursor& cursor) {
    auto* canned = dynamic_cast<db::TCannedCursor*>(cursor.Rows.get());
    if (!canned) Refuse(db::TABULA_SQLEXEC, "", "The result is not held by the server");
    return *canned;
}

// Writes the fixed cursor-state layout. The 32-bit counts are capped at 0x7FFFFFFF. Position is
// clamped to 0..count+1, where 0 means before the first row and count+1 means after the last. For
// example, with 5 rows a Position of 7 is sent as 6, while the two flags at the end still use the
// unclamped Position.
void AddCursorState(db::ParamWriter& out, ResultCursor& cursor) {
    const std::int64_t count = cursor.Rows->RecordCount();
    const auto count32 = static_cast<std::uint32_t>(std::min<std::int64_t>(count, 0x7FFFFFFF));
    const auto position = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cursor.Position, 0, count + 1));
    out.AddU32(position);  // record number
    out.AddU32(position);  // record id: a held result numbers its rows
    out.AddU32(count32);   // record count
    out.AddU32(count32);   // physical record count
    out.AddU32(0);         // last AutoInc value
    out.AddDouble(cursor.MadeAt);
    out.AddU32(count32);   // logical record count
    out.Add(nullptr, 0);   // key: no index
    out.AddBool(cursor.Position == 0);
    out.AddBool(cursor.Position > count);
}

// Sends a 16-bit field count, then each definition's raw bytes. A computed field is followed by
// its origin expression with a 32-bit length prefix. The source directory is cleared on the loop's
// own copy of each definition.
void AddFieldDefinitions(db::ParamWriter& out, const db::FieldList& fields) {
    out.AddU16(static_cast<std::uint16_t>(fields.size()));
    for (db::TFieldDefinition f : fields) {
        db::SetResultSourceDirectory(f, "");  // the server's directories stay its own
        out.Add(f.Data(), db::kFieldDefinitionSize);
        if (f.Computed()) {
            const std::string expression = db::ResultOrigin(f);
            out.AddU32(static_cast<std::uint32_t>(expression.size()));
            out.AddText(expression);
        }
    }
}

// Executes the statement's SELECT into its cursor (made when missing).
void ExecuteInto(RequestContext& context, std::uint32_t statementHandle, const db::QueryParams& params,
                 bool wantPlan, db::QueryExecuteResult& result) {
    // Runs with RequestLive off, the row limit kept at prepare, the session's progress steps and
    // the given parameters. Engine errors are renamed through InDatabase.
    SessionObjects& objects = Objects(context);
    PreparedStatement& statement = objects.Statement(statementHandle);
    const OpenDatabase& database = objects.Database(statement.Database);
    db::QueryExecuteOptions options;
    options.RequestLive = false;  // results are held by the server
    options.MaxRowCount = statement.MaxRowCount;
    options.WantPlan = wantPlan;
    options.ProgressSteps = context.Session->Settings.ProgressSteps;
    options.Params = params;
    result = InDatabase(database, [&] { return statement.Query->Execute(options); });
    if (!result.Cursor) Refuse(db::TABULA_SQLEXEC, database.Name, "The statement gave no result");
    // A Cursor handle of 0 means none; PrepareStmt resets it to 0. HasCursor also guards a handle
    // that is no longer in the session.
    ResultCursor* cursor = statement.Cursor && objects.HasCursor(statement.Cursor) ? &objects.Cursor(statement.Cursor)
                                                                                   : nullptr;
    // When the cursor already holds rows, the new result must match them field by field in type,
    // slot offset and physical width. A different field count or any differing field refuses the
    // execution before the assignment below, so the old rows stay in place.
    if (cursor && cursor->Rows) {
        // The client sized its rows by the fields it was sent at prepare.
        const db::FieldList& before = cursor->Rows->Fields();
        const db::FieldList& now = result.Cursor->Fields();
        const bool same = before.size() == now.size() &&
                          std::equal(before.begin(), before.end(), now.begin(), [](const auto& a, const auto& b) {
                              return a.Type() == b.Type() && a.SlotOffset() == b.SlotOffset() &&
                                     a.PhysicalWidth() == b.PhysicalWidth();
                          });
        if (!same) Refuse(db::TABULA_SQLEXEC, database.Name, "The result's columns changed since the statement was prepared");
    }
    // A new cursor takes its table name from the first source table, or an empty name when the
    // statement has none.
    if (!cursor) {
        ResultCursor fresh;
        fresh.Statement = statementHandle;
        fresh.TableName = statement.Query->Statement().Tables.empty() ? "" : statement.Query->Statement().Tables[0].TableName;
        statement.Cursor = objects.AddCursor(std::move(fresh));
        cursor = &objects.Cursor(statement.Cursor);
    }
    // The rows are replaced and rewound to before the first row, and the cursor is stamped and
    // marked not Fresh. The closing Canned call throws if the engine's result is not a
    // TCannedCursor; by then the cursor already holds it.
    cursor->Rows = std::move(result.Cursor);
    cursor->Rows->SetToBegin();
    cursor->Position = 0;
    cursor->MadeAt = platform::NowLocal();
    cursor->Fresh = false;
    Canned(*cursor);
}

// The KeepTablesOpen flag is read only when bytes remain, and it is ignored. The checks run in
// order: a plain name, else TABULA_REMOTEINVDB; a configured name, else TABULA_REMOTENODB; an
// existing directory, else TABULA_REMOTEINVDB.
void OpenDataDir(RequestContext& context) {
    const std::string name = base::Trim(context.In.Text());
    if (!context.In.AtEnd()) context.In.Bool();  // KeepTablesOpen: tables are opened per execution
    if (!IsPlainDatabaseName(name)) Refuse(db::TABULA_REMOTEINVDB, name);
    const ServerConfig& config = context.Owner.Config();
    const auto directory = config.DatabaseDirectory(name);
    if (!directory) Refuse(db::TABULA_REMOTENODB, name);
    if (!platform::DirectoryExists(*directory)) Refuse(db::TABULA_REMOTEINVDB, name);
    SessionObjects& objects = Objects(context);
    // Called with the session settings before the database is added; its result is not used here.
    objects.Storage(context.Session->Settings);
    // The database is recorded under the configuration's spelling, looked up by the upper-cased
    // name. That spelling is what later errors report.
    const std::string shown = config.DatabaseNames.at(base::UpperCase(name));
    context.Out.AddU32(objects.AddDatabase(OpenDatabase{shown, *directory}));
    context.Out.AddU8(0);  // tables are not kept open between executions
}

// Closes the database for the handle sent; nothing is added to the reply.
void CloseDataDir(RequestContext& context) { Objects(context).CloseDatabase(context.In.U32()); }

// The new statement is bound to the database handle and gets its own query on the session's
// storage, using the database's client name and directory. The reply is the statement handle.
void CreateStmt(RequestContext& context) {
    SessionObjects& objects = Objects(context);
    const std::uint32_t handle = context.In.U32();
    const OpenDatabase& database = objects.Database(handle);
    PreparedStatement statement;
    statement.Database = handle;
    statement.Query = std::make_unique<db::TQueryStatement>(objects.Storage(context.Session->Settings), database.Name,
                                                            database.Directory);
    context.Out.AddU32(objects.AddStatement(std::move(statement)));
}

// All parameters are read before any check. A declared length that differs from the text is a
// malformed request, which closes the connection, not an engine error.
void PrepareStmt(RequestContext& context) {
    const std::uint32_t handle = context.In.U32();
    const std::uint32_t length = context.In.U32();
    const std::string sql = context.In.Text();
    const bool live = context.In.Bool();
    const std::int32_t maxRows = context.In.I32();
    const std::int32_t line = context.In.I32();
    const std::int32_t column = context.In.I32();
    if (length != sql.size()) throw EMalformedRequest("SQL length does not match the SQL text");

    SessionObjects& objects = Objects(context);
    PreparedStatement& statement = objects.Statement(handle);
    const OpenDatabase& database = objects.Database(statement.Database);
    // Oversized SQL is reported as a parse error at the client's own line and column.
    if (sql.size() > kMaxSqlText) {
        db::EngineErrorContext c;
        c.Database = database.Name;
        c.Message = "SQL text of " + std::to_string(sql.size()) + " bytes is too long";
        c.Line = line;
        c.Column = column;
        throw db::ETabulaEngineError(db::TABULA_SQLPARSE, c);
    }
    // The table names are looked at before anything is opened.
    InDatabase(database, [&] {
        // The SQL is parsed twice: once on its own for the table check, then by Prepare. This way
        // a refused table stops the request before Prepare runs.
        CheckTablesStayInside(db::sql::ParseStatement(sql, 0, line, column), context, database);
        statement.Query->Prepare(sql, 0, line, column);
    });
    const db::sql::ParsedStatement& parsed = statement.Query->Statement();
    statement.Select = parsed.Kind == db::sql::StatementKind::Select;
    statement.RequestLive = live;
    statement.MaxRowCount = maxRows;
    // A re-prepare frees any earlier cursor, so the next execution builds a new one for the new
    // fields.
    if (statement.Cursor) {
        objects.FreeCursor(statement.Cursor);
        statement.Cursor = 0;
    }
    // The refusal comes after Prepare has taken effect and after the old cursor has been freed.
    if (statement.Select && statement.Query->ParameterCount() > 0)
        Refuse(db::TABULA_SQLEXEC, database.Name,
               "Parameters in the select list are not supported through the database server");

    // The statement kind is sent one above its enum value, so a kind of 0 goes out as 1.
    context.Out.AddU8(static_cast<std::uint8_t>(static_cast<int>(parsed.Kind) + 1));
    context.Out.AddU8(0);  // the result lies in no named database
    context.Out.AddU8(0);
    context.Out.AddU8(0);  // the fields are sent, not taken from a table
    context.Out.AddU32(static_cast<std::uint32_t>(statement.Query->ParameterCount()));
    // For a statement that is not a SELECT, an empty table name ends the reply.
    if (!statement.Select) {
        context.Out.AddText("");
        return;
    }
    // The client sizes its rows now: the result is made at once and handed
    // to the execution that follows.
    db::QueryExecuteResult result;
    // Runs with no parameters and no plan. Marking the cursor Fresh lets the first EXECUTESTMT
    // hand over this result without running the query again.
    ExecuteInto(context, handle, {}, false, result);
    ResultCursor& cursor = objects.Cursor(statement.Cursor);
    cursor.Fresh = true;
    // After the cursor handle come the table name, four flag bytes, the cursor state, a zero byte
    // and the field definitions.
    context.Out.AddU32(statement.Cursor);
    context.Out.AddText(cursor.TableName);
    context.Out.AddU8(0);
    context.Out.AddU8(0);
    context.Out.AddU8(1);  // the cursor belongs to the statement
    context.Out.AddU8(0);
    AddCursorState(context.Out, cursor);
    context.Out.AddU8(0);
    AddFieldDefinitions(context.Out, cursor.Rows->Fields());
}

void ExecuteStmt(RequestContext& context) {
    const std::uint32_t handle = context.In.U32();
    const std::uint16_t count = context.In.U16();
    db::QueryParams params(count);
    // All parameter definitions come first. Then each parameter has a presence byte and a data
    // block; a parameter marked absent keeps its default Data.
    for (db::QueryParam& p : params) context.In.Read(p.Definition.Data(), db::kFieldDefinitionSize);
    for (db::QueryParam& p : params) {
        const bool present = context.In.U8() != 0;
        const db::Bytes data = context.In.Block();
        if (p.Definition.IsBlob()) context.In.Block();  // BLOB parameters are refused by the engine
        if (present) p.Data = std::string(data.begin(), data.end());
    }
    const bool wantPlan = context.In.Bool();
    // The three call-back flags are read only to consume them.
    for (int i = 0; i < 3; ++i) context.In.U8();  // progress, lost data, log messages: no call-backs are sent

    SessionObjects& objects = Objects(context);
    PreparedStatement& statement = objects.Statement(handle);
    const OpenDatabase& database = objects.Database(statement.Database);
    db::QueryExecuteResult result;
    // A statement that is not a SELECT runs with the query's default options. For a SELECT, the
    // result made at prepare is reused only while it is Fresh, no plan is asked for and no
    // parameters are sent. In that case RowsAffected is the held row count and the query is not
    // run again. A second plain EXECUTE finds Fresh cleared and runs the query again.
    if (!statement.Select) {
        result = InDatabase(database, [&] { return statement.Query->Execute(); });
    } else {
        ResultCursor* cursor = objects.HasCursor(statement.Cursor) ? &objects.Cursor(statement.Cursor) : nullptr;
        if (cursor && cursor->Fresh && !wantPlan && params.empty()) {
            cursor->Fresh = false;
            result.RowsAffected = cursor->Rows->RecordCount();
        } else {
            ExecuteInto(context, handle, params, wantPlan, result);
        }
    }
    context.Out.AddDouble(result.Seconds);
    // The affected-row count is capped at 0x7FFFFFFF. The plan follows with a 32-bit length only
    // when it was asked for, and the cursor state follows only for a SELECT.
    context.Out.AddI32(static_cast<std::int32_t>(std::min<std::int64_t>(result.RowsAffected, 0x7FFFFFFF)));
    if (wantPlan) {
        context.Out.AddU32(static_cast<std::uint32_t>(result.Plan.size()));
        context.Out.AddText(result.Plan);
    }
    if (statement.Select) AddCursorState(context.Out, objects.Cursor(statement.Cursor));
}

void FreeStmt(RequestContext& context) { Objects(context).FreeStatement(context.In.U32()); }

void SetToBegin(RequestContext& context) {
    // Rewinds to before the first row and replies with the new cursor state.
    ResultCursor& cursor = Objects(context).Cursor(context.In.U32());
    cursor.Rows->SetToBegin();
    cursor.Position = 0;
    AddCursorState(context.Out, cursor);
}

// Every group has a status and the cursor state. Row bytes, RowLength long, follow only for status
// 0; any other status sends an empty block.
void AddRowGroup(db::ParamWriter& out, std::uint16_t status, ResultCursor& cursor) {
    out.AddU16(status);
    AddCursorState(out, cursor);
    if (status == 0)
        out.Add(cursor.Rows->Record(), static_cast<std::size_t>(Canned(cursor).RowLength()));
    else
        out.Add(nullptr, 0);
}

struct RowRequest {
    ResultCursor* Cursor;
    bool BeforeFirst, AfterLast;
    std::uint32_t ReadAhead;
};

// A read-ahead of 0 is treated as 1. BeforeFirst rewinds the cursor when it is not already at 0.
// AfterLast is not applied to the cursor; the handlers answer it with TABULA_EOF.
RowRequest ReadRowRequest(RequestContext& context) {
    RowRequest r{};
    r.Cursor = &Objects(context).Cursor(context.In.U32());
    context.In.Block();  // key: a held result has no index
    r.BeforeFirst = context.In.Bool();
    r.AfterLast = context.In.Bool();
    r.ReadAhead = std::max<std::uint32_t>(1, context.In.U32());
    // The client's position wins where it says it stands at an end.
    if (r.BeforeFirst && r.Cursor->Position != 0) {
        r.Cursor->Rows->SetToBegin();
        r.Cursor->Position = 0;
    }
    return r;
}

void GetNextRecord(RequestContext& context) {
    const RowRequest r = ReadRowRequest(context);
    ResultCursor& cursor = *r.Cursor;
    const std::int64_t count = cursor.Rows->RecordCount();
    // Each step fetches only while the client is not at the end and Position is within count. A
    // success advances Position, and any other status sets it to count+1. For example, with 3
    // rows, Position 2 and a read-ahead of 5, row 3 goes out at Position 3. A non-zero status on
    // the next fetch then sets Position to 4, and that group ends the reply.
    for (std::uint32_t i = 0; i < r.ReadAhead; ++i) {
        std::uint16_t status = db::TABULA_EOF;
        if (!r.AfterLast && cursor.Position <= count) {
            status = cursor.Rows->GetNextRecord();
            cursor.Position = status == 0 ? cursor.Position + 1 : count + 1;
        }
        AddRowGroup(context.Out, status, cursor);
        // The group that carries a non-zero status is still sent. The payload budget is checked
        // after each group, so a reply can go one row past the budget.
        if (status != 0 || context.Out.Payload().size() >= kRowReplyBudget) break;
    }
}

// Does not move the cursor. It reports TABULA_EOF past the end, TABULA_NOCURRREC before the first
// row, and otherwise the current row.
void GetCurRecord(RequestContext& context) {
    const RowRequest r = ReadRowRequest(context);
    ResultCursor& cursor = *r.Cursor;
    const std::int64_t count = cursor.Rows->RecordCount();
    std::uint16_t status = 0;
    if (r.AfterLast || cursor.Position > count) status = db::TABULA_EOF;
    else if (cursor.Position == 0) status = db::TABULA_NOCURRREC;
    AddRowGroup(context.Out, status, cursor);
}

// Every result cursor belongs to its statement: closing and freeing it is
// left to FREESTMT, but the handle must be one of the session's.
void CloseOrFreeCursor(RequestContext& context) { Objects(context).Cursor(context.In.U32()); }

}  // namespace

// Every handler is registered with needsLogin and replies left at true. CLOSECURSOR and FREECURSOR
// share one handler.
void AddDatabaseRequests(RequestDispatcher& dispatcher) {
    dispatcher.Add(db::REQUEST_OPENDATADIR, OpenDataDir);
    dispatcher.Add(db::REQUEST_CLOSEDATADIR, CloseDataDir);
    dispatcher.Add(db::REQUEST_CREATESTMT, CreateStmt);
    dispatcher.Add(db::REQUEST_PREPARESTMT, PrepareStmt);
    dispatcher.Add(db::REQUEST_EXECUTESTMT, ExecuteStmt);
    dispatcher.Add(db::REQUEST_FREESTMT, FreeStmt);
    dispatcher.Add(db::REQUEST_SETTOBEGIN, SetToBegin);
    dispatcher.Add(db::REQUEST_GETNEXTRECORD, GetNextRecord);
    dispatcher.Add(db::REQUEST_GETCURRECORD, GetCurRecord);
    dispatcher.Add(db::REQUEST_CLOSECURSOR, CloseOrFreeCursor);
    dispatcher.Add(db::REQUEST_FREECURSOR, CloseOrFreeCursor);
}

}  // namespace tabula_server
