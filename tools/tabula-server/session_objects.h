// What a session holds on the server: its open databases, statements and
// result cursors, each known to the client by a handle that is valid only
// within this session. Everything is released when the session goes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "db/engine/engine_settings.h"
#include "db/engine/sql_query.h"
#include "db/engine/storage_session.h"

namespace tabula_server {

struct OpenDatabase {
    std::string Name;       // as configured: the only name clients see
    std::string Directory;  // never sent to a client
};

// A statement's result cursor. Results are always held by the server
// (canned): the row images the client gets are laid out by the field
// definitions it was sent, slot after slot from offset 0.
struct ResultCursor {
    std::uint32_t Statement = 0;
    std::string TableName;
    std::unique_ptr<db::TDataCursor> Rows;
    std::int64_t Position = 0;  // 0 before the first row, count + 1 after the last
    double MadeAt = 0;          // when the rows were made (date-time)
    bool Fresh = false;         // made at prepare and not yet handed out by an execution
};

struct PreparedStatement {
    std::uint32_t Database = 0;
    std::unique_ptr<db::TQueryStatement> Query;
    std::uint32_t Cursor = 0;  // the statement's result cursor; 0 before a SELECT was prepared
    bool Select = false;
    bool RequestLive = false;
    std::int64_t MaxRowCount = -1;
};

class SessionObjects {
public:
    SessionObjects();
    ~SessionObjects();
    SessionObjects(const SessionObjects&) = delete;
    SessionObjects& operator=(const SessionObjects&) = delete;

    // The storage session all the session's statements work in, made at
    // the first database opened.
    db::TStorageSession& Storage(const db::SessionSettings& settings);
    void ApplySettings(const db::SessionSettings& settings);

    std::uint32_t AddDatabase(OpenDatabase database);
    std::uint32_t AddStatement(PreparedStatement statement);
    std::uint32_t AddCursor(ResultCursor cursor);

    // The object of a handle this session gave out and has not freed; a
    // handle of another session, or one never given, is error 11308.
    OpenDatabase& Database(std::uint32_t handle);
    PreparedStatement& Statement(std::uint32_t handle);
    ResultCursor& Cursor(std::uint32_t handle);
    bool HasCursor(std::uint32_t handle) const { return cursors_.count(handle) != 0; }

    // Frees a statement with its cursor, a database with its statements.
    void FreeStatement(std::uint32_t handle);
    void CloseDatabase(std::uint32_t handle);
    void FreeCursor(std::uint32_t handle);

    std::size_t Count() const { return databases_.size() + statements_.size() + cursors_.size(); }

private:
    std::uint32_t NextHandle();

    // Declared first, freed last: statements and cursors read through it.
    std::unique_ptr<db::TStorageSession> storage_;
    std::map<std::uint32_t, OpenDatabase> databases_;
    std::map<std::uint32_t, PreparedStatement> statements_;
    std::map<std::uint32_t, ResultCursor> cursors_;
    std::uint32_t lastHandle_ = 0;
};

}  // namespace tabula_server
