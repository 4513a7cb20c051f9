// The statement and result cursor of a remote session: each is a handle of
// the server's object, worked by requests over the session's connection.
// Rows come in groups (read-ahead) and are served from the kept groups.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/record_image.h"
#include "db/engine/sql_query.h"
#include "db/engine/sql_result_cursor.h"
#include "db/engine/sql_statement.h"
#include "db/remote/message.h"

namespace db {

class RemoteLink;
class TRemoteStatement;

// Where a server cursor stands, as every moving or reading request reports.
struct RemoteCursorState {
    std::uint32_t RecordNumber = 0, RecordId = 0, RecordCount = 0;
    std::uint32_t PhysicalRecordCount = 0, LastAutoInc = 0;
    double LastUpdateTime = 0;
    std::uint32_t LogicalRecordCount = 0;
    Bytes Key;  // empty without a current index
    bool BeforeFirst = false, AfterLast = false;

    static RemoteCursorState Read(ParamReader& reader);
};

// A field-definition list: count, then each record (and the expression of
// a computed field).
FieldList ReadFieldDefinitions(ParamReader& reader);

class TRemoteCursor : public TDataCursor {
public:
    TRemoteCursor(RemoteLink& link, std::uint32_t handle, std::string tableName, FieldList fields,
                  bool ownedByStatement, RemoteCursorState state);
    // A cursor of its own is closed and freed on the server; failures are
    // ignored. One that belongs to its statement goes with the statement.
    ~TRemoteCursor() override;

    // Rows asked for per row request (at least 1).
    std::uint32_t ReadAhead = 1;
    void SetReadAhead(std::uint32_t rows) override { ReadAhead = rows; }

    const std::string& DisplayName() const override { return tableName_; }
    const FieldList& Fields() const override { return fields_; }
    std::int64_t RecordCount() const override { return state_.RecordCount; }
    void SetToBegin() override;
    std::uint16_t GetNextRecord() override;
    // Steps back through the rows read since the cursor went to its start.
    std::uint16_t GetPriorRecord() override;
    const std::uint8_t* Record() const override;

    std::uint32_t Handle() const { return handle_; }
    const RemoteCursorState& State() const { return state_; }
    // The statement whose result this is, when nobody else keeps it: freed
    // on the server after the cursor.
    void AdoptStatement(std::unique_ptr<TRemoteStatement> statement);

private:
    struct Group {
        std::uint16_t Status;
        RemoteCursorState State;
        Bytes Record;
    };
    void FetchGroups();

    std::unique_ptr<TRemoteStatement> statement_;  // destroyed last
    RemoteLink& link_;
    std::uint32_t handle_;
    std::string tableName_;
    FieldList fields_;
    std::size_t rowLength_ = 0;
    bool ownedByStatement_;
    RemoteCursorState state_;
    std::deque<Group> kept_;       // groups of the last row reply not served yet
    std::vector<Bytes> rows_;      // the rows read since the start, in order
    std::size_t position_ = 0;     // 0 before the first row, n on row n
    bool atEnd_ = false;           // the server said there is no next row
    std::size_t current_ = 0;      // the row Record() gives (0: none)
};

class TRemoteStatement {
public:
    // Creates the statement in the open database with that handle.
    TRemoteStatement(RemoteLink& link, std::uint32_t databaseHandle);
    // Frees the statement (and the cursor that belongs to it); failures are
    // ignored.
    ~TRemoteStatement();
    TRemoteStatement(const TRemoteStatement&) = delete;
    TRemoteStatement& operator=(const TRemoteStatement&) = delete;

    // One statement's text, and where it begins in the query's text.
    void Prepare(const std::string& text, bool requestLive, std::int64_t maxRowCount, int line = 1, int column = 1);
    bool IsSelect() const { return kind_ == kSelectKind; }
    std::uint32_t ParameterCount() const { return parameterCount_; }
    // The result of a SELECT comes as a cursor over the server's result.
    QueryExecuteResult Execute(const QueryExecuteOptions& options);

private:
    static constexpr std::uint8_t kSelectKind = 1;

    RemoteLink& link_;
    std::uint32_t handle_ = 0;
    std::uint8_t kind_ = 0;
    std::uint32_t parameterCount_ = 0;
    std::uint32_t cursorHandle_ = 0;
    std::string tableName_;
    bool cursorOwned_ = true;
    FieldList fields_;
};

// A statement of a query's text prepared on the server, with what the
// text's parser found (where the next statement begins).
struct RemotePreparedStatement {
    std::unique_ptr<TRemoteStatement> Statement;
    sql::ParsedStatement Parsed;
};

}  // namespace db
