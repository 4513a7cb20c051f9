/*
 * Runs remote statements and cursors over a RemoteLink, each server call made through a
 * RemoteRequest whose destructor ends it. TRemoteStatement creates a server statement and prepares
 * its text, reading the kind, the parameter count and, for a select, the cursor handle, the table
 * name and the field definitions. Execute then yields a TRemoteCursor for a select. The cursor
 * fetches rows in groups of up to ReadAhead per request, serves them one at a time, and keeps
 * every row it has served so that it can step back and forward again without a request. The
 * destructors free the server handles and ignore any failure.
 */
#include "db/client/remote_query.h"

#include <algorithm>

#include "base/scope_guard.h"
#include "db/client/remote_link.h"
#include "db/engine/engine_error.h"
#include "db/remote/request_codes.h"

namespace db {
namespace {

// The last update time comes as a date-time (days since 30 December 1899);
// the table header keeps it in its own form, this much apart.
constexpr double kHeaderDateOffset = 693594.0;

// Raised for any reply whose lengths or sizes do not agree with what the code expects.
[[noreturn]] void RaiseUnreadable() { throw ETabulaEngineError(TABULA_UNCOMPRESS); }

// The row length is the largest slot end: the offset (0 when negative) plus one byte plus the data
// width. For example, fields at offset 0 with width 4 and at offset 5 with width 8 give max(5, 14)
// = 14.
std::size_t RowLength(const FieldList& fields) {
    std::size_t length = 0;
    for (const TFieldDefinition& f : fields)
        length = std::max(length, static_cast<std::size_t>(std::max(0, f.SlotOffset()) + 1 + SlotDataWidth(f)));
    return length;
}

// Failures of requests that only free something on the server are of no
// use to anyone.
template <class F>
void Quietly(F&& action) noexcept {
    // Every exception is swallowed, because these calls run in destructors and an escaping
    // exception would terminate the program through noexcept.
    try {
        action();
    } catch (...) {
    }
}

}  // namespace

// The fields are read in a fixed order, which must match the order the server writes them in.
RemoteCursorState RemoteCursorState::Read(ParamReader& reader) {
    RemoteCursorState s;
    s.RecordNumber = reader.U32();
    s.RecordId = reader.U32();
    s.RecordCount = reader.U32();
    s.PhysicalRecordCount = reader.U32();
    s.LastAutoInc = reader.U32();
    // For example, a date-time of 700000.0 is stored as 6406.0.
    s.LastUpdateTime = reader.Double() - kHeaderDateOffset;  // in the header's own form
    s.LogicalRecordCount = reader.U32();
    s.Key = reader.Block();
    s.BeforeFirst = reader.Bool();
    s.AfterLast = reader.Bool();
    return s;
}

// A U16 count comes first, then each definition as kFieldDefinitionSize raw bytes. A computed
// field is followed by a length and its expression text, and the two must agree.
FieldList ReadFieldDefinitions(ParamReader& reader) {
    const std::uint16_t count = reader.U16();
    FieldList fields;
    fields.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        TFieldDefinition field;
        reader.Read(field.Data(), kFieldDefinitionSize);
        if (field.Computed()) {
            const std::uint32_t length = reader.U32();
            const std::string expression = reader.Text();
            if (expression.size() != length) RaiseUnreadable();
            SetResultOrigin(field, expression);
        }
        fields.push_back(field);
    }
    return fields;
}

// ---------------------------------------------------------------------------

TRemoteCursor::TRemoteCursor(RemoteLink& link, std::uint32_t handle, std::string tableName, FieldList fields,
                             bool ownedByStatement, RemoteCursorState state)
    : link_(link), handle_(handle), tableName_(std::move(tableName)), fields_(std::move(fields)),
      rowLength_(RowLength(fields_)), ownedByStatement_(ownedByStatement), state_(std::move(state)) {}

// A cursor owned by its statement is left to the statement. Otherwise CLOSECURSOR and FREECURSOR
// are sent as separate requests, so a failure of the first does not stop the second.
TRemoteCursor::~TRemoteCursor() {
    if (ownedByStatement_) return;
    for (std::uint16_t code : {REQUEST_CLOSECURSOR, REQUEST_FREECURSOR})
        Quietly([&] {
            RemoteRequest request(link_, code);
            request.Params().AddU32(handle_);
            request.Exchange();
        });
}

void TRemoteCursor::AdoptStatement(std::unique_ptr<TRemoteStatement> statement) {
    statement_ = std::move(statement);
}

// The server returns a fresh state. Clearing the cached rows puts position_ back to 0, so the next
// fetch sends the flag that marks the start.
void TRemoteCursor::SetToBegin() {
    RemoteRequest request(link_, REQUEST_SETTOBEGIN);
    request.Params().AddU32(handle_);
    state_ = RemoteCursorState::Read(request.Exchange());
    kept_.clear();
    rows_.clear();
    position_ = 0;
    current_ = 0;
    atEnd_ = false;
}

// position_ is a 1-based index into rows_, where 0 means before the first row and rows_.size()+1
// means after the last. For example, with 3 rows read and position_ at 1, the call returns row 2
// without a request.
std::uint16_t TRemoteCursor::GetNextRecord() {
    if (position_ < rows_.size()) {  // stepping forward again over rows read
        current_ = ++position_;
        return 0;
    }
    // atEnd_ is set once a group with a nonzero status has been served.
    if (atEnd_) {
        position_ = rows_.size() + 1;
        return TABULA_EOF;
    }
    // FetchGroups raises rather than leave kept_ empty, so front() is valid here.
    if (kept_.empty()) FetchGroups();
    Group group = std::move(kept_.front());
    kept_.pop_front();
    state_ = std::move(group.State);
    // A nonzero status ends the cursor, drops any groups still kept, and is returned to the
    // caller.
    if (group.Status != 0) {
        atEnd_ = true;
        kept_.clear();
        position_ = rows_.size() + 1;
        return group.Status;
    }
    rows_.push_back(std::move(group.Record));
    position_ = rows_.size();
    current_ = position_;
    return 0;
}

std::uint16_t TRemoteCursor::GetPriorRecord() {
    if (position_ <= 1) {
        position_ = 0;
        return TABULA_BOF;
    }
    --position_;
    current_ = position_;
    return 0;
}

// current_ is also 1-based, and the result is null when no served row is current.
const std::uint8_t* TRemoteCursor::Record() const {
    return current_ == 0 || current_ > rows_.size() ? nullptr : rows_[current_ - 1].data();
}

// One row request; the reply's groups are kept and served one by one.
void TRemoteCursor::FetchGroups() {
    RemoteRequest request(link_, REQUEST_GETNEXTRECORD);
    ParamWriter& p = request.Params();
    p.AddU32(handle_);
    p.AddBytes(state_.Key);
    // This flag is true only while no row has been served.
    p.AddBool(position_ == 0);
    p.AddBool(false);
    // A ReadAhead of 0 is sent as 1.
    const std::uint32_t readAhead = std::max<std::uint32_t>(1, ReadAhead);
    p.AddU32(readAhead);
    ParamReader& reply = request.Exchange();
    // Reading stops at the end of the reply, after readAhead groups, or right after the first
    // group with a nonzero status.
    while (!reply.AtEnd() && kept_.size() < readAhead) {
        Group group;
        group.Status = reply.U16();
        group.State = RemoteCursorState::Read(reply);
        group.Record = reply.Block();
        // A row is exactly the cursor's record: a shorter one would be read
        // past its end, a longer one was not made for these fields.
        if (group.Status == 0 && group.Record.size() != rowLength_) RaiseUnreadable();
        const bool last = group.Status != 0;
        kept_.push_back(std::move(group));
        if (last) break;
    }
    if (kept_.empty()) RaiseUnreadable();
}

// ---------------------------------------------------------------------------

TRemoteStatement::TRemoteStatement(RemoteLink& link, std::uint32_t databaseHandle) : link_(link) {
    // The server's statement handle is the only value in the reply.
    RemoteRequest request(link_, REQUEST_CREATESTMT);
    request.Params().AddU32(databaseHandle);
    handle_ = request.Exchange().U32();
}

TRemoteStatement::~TRemoteStatement() {
    Quietly([&] {
        RemoteRequest request(link_, REQUEST_FREESTMT);
        request.Params().AddU32(handle_);
        request.Exchange();
    });
}

void TRemoteStatement::Prepare(const std::string& text, bool requestLive, std::int64_t maxRowCount, int line,
                               int column) {
    RemoteRequest request(link_, REQUEST_PREPARESTMT);
    ParamWriter& p = request.Params();
    p.AddU32(handle_);
    // The text's length goes before the text itself.
    p.AddU32(static_cast<std::uint32_t>(text.size()));
    p.AddText(text);
    p.AddBool(requestLive);
    // The value is clamped into the 32-bit range with -1 as its floor. For example, 5000000000 is
    // sent as 2147483647 and -7 as -1.
    p.AddI32(static_cast<std::int32_t>(std::clamp<std::int64_t>(maxRowCount, -1, 0x7FFFFFFF)));
    p.AddI32(line);
    p.AddI32(column);
    ParamReader& reply = request.Exchange();
    kind_ = reply.U8();
    const bool inNamedDatabase = reply.Bool();
    reply.U8();  // kept by the server's own clients; no use here
    const bool tableFields = reply.Bool();
    parameterCount_ = reply.U32();
    // The reply for a statement that is not a select ends with one text, which is read and
    // dropped.
    if (!IsSelect()) {
        reply.Text();
        return;
    }
    if (inNamedDatabase) {
        reply.Text();  // the result's database: its rows come through the cursor all the same
        reply.U32();
    }
    // Execute needs the handle, the table name and the ownership to build the cursor, so Prepare
    // must come before Execute for a select.
    cursorHandle_ = reply.U32();
    tableName_ = reply.Text();
    reply.U8();
    reply.U8();
    cursorOwned_ = reply.Bool();
    reply.U8();
    // This state is read only to move past it; Execute reads a fresh one.
    RemoteCursorState::Read(reply);
    reply.U8();
    // A result whose fields are "those of its table" comes without them, and
    // its rows cannot be sized: refused rather than guessed.
    if (tableFields) link_.Raise(TABULA_REMOTEINVREQUEST);
    fields_ = ReadFieldDefinitions(reply);
}

QueryExecuteResult TRemoteStatement::Execute(const QueryExecuteOptions& options) {
    RemoteRequest request(link_, REQUEST_EXECUTESTMT);
    ParamWriter& p = request.Params();
    p.AddU32(handle_);
    p.AddU16(static_cast<std::uint16_t>(options.Params.size()));
    // All parameter definitions go first. Each parameter then sends a presence flag and its text
    // (empty when absent), and a blob parameter also sends an empty block.
    for (const QueryParam& param : options.Params) p.Add(param.Definition.Data(), kFieldDefinitionSize);
    for (const QueryParam& param : options.Params) {
        p.AddBool(param.Data.has_value());
        p.AddText(param.Data.value_or(std::string()));
        if (param.Definition.IsBlob()) p.Add(nullptr, 0);
    }
    p.AddBool(options.WantPlan);
    p.AddBool(static_cast<bool>(options.OnProgress));
    p.AddBool(false);
    p.AddBool(false);
    // The server's progress questions go to the caller's progress event;
    // a false from it asks the server to stop.
    std::function<bool(std::uint16_t)> saved = std::move(link_.Events.OnProgress);
    // When the caller has no progress call-back, the answer is always false, so the server is
    // never asked to stop.
    link_.Events.OnProgress = [&options](std::uint16_t percent) {
        return options.OnProgress && !options.OnProgress(percent);
    };
    // The guard puts the session's own call-back back even when Exchange raises.
    base::ScopeGuard restore([&] { link_.Events.OnProgress = std::move(saved); });
    ParamReader& reply = request.Exchange();
    QueryExecuteResult result;
    result.Seconds = reply.Double();
    result.RowsAffected = reply.I32();
    if (options.WantPlan) {
        const std::uint32_t length = reply.U32();
        result.Plan = reply.Text();
        if (result.Plan.size() != length) RaiseUnreadable();
    }
    if (IsSelect()) {
        RemoteCursorState state = RemoteCursorState::Read(reply);
        // The cursor gets copies of the prepared fields, so it does not depend on the statement's
        // members once it is built.
        result.Cursor = std::make_unique<TRemoteCursor>(link_, cursorHandle_, tableName_, fields_, cursorOwned_,
                                                        std::move(state));
    }
    return result;
}

}  // namespace db
