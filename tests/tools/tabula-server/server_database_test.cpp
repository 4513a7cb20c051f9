// tabula-server as a separate process: databases, statements and result
// cursors as the protocol document writes them, the errors a client gets
// for what it may not reach, and a row reply lost with its connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "db/engine/field_definition.h"
#include "server_process.h"
#include "wire_client.h"

namespace {

// GLOBAL and LEEG map to the db and empty directories under the server directory. The outside
// directory is created by the fixture but named by no entry, so the tests can try to reach it
// through paths.
const char* const kConfig = "[Users]\nADMIN=secret\n[Databases]\nGLOBAL=db\nLEEG=empty\n";

// Runs the tabula-table binary from the build tree through the shell, with each argument
// single-quoted and the output discarded. Because ASSERT_EQ sits in a void helper, a nonzero exit
// status marks the test failed but returns only from this helper.
void TabulaTable(const std::vector<std::string>& args) {
    std::string command = "'" + std::string(VESTARO_BINARY_DIR) + "/bin/tabula-table'";
    for (const std::string& a : args) command += " '" + a + "'";
    ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
}

struct CursorState {
    std::uint32_t RecordNumber = 0, RecordCount = 0;
    bool BeforeFirst = false, AfterLast = false;
};

// Reads the cursor-state block field by field in the order the server writes it. Values the tests
// do not check are still read so that the position stays aligned for whatever follows the block.
CursorState ReadState(db::ParamReader& r) {
    CursorState s;
    s.RecordNumber = r.U32();
    r.U32();
    s.RecordCount = r.U32();
    r.U32();
    r.U32();
    r.Double();
    r.U32();
    r.Block();  // key
    s.BeforeFirst = r.Bool();
    s.AfterLast = r.Bool();
    return s;
}

struct Group {
    std::uint16_t Status;
    CursorState State;
    db::Bytes Record;
};

// A row reply is a run of groups, each a status, a cursor state and a record block, up to the end
// of the payload. With read-ahead 10 over three rows, the reply holds three row groups and one
// closing group.
std::vector<Group> ReadGroups(const db::DecodedMessage& reply) {
    std::vector<Group> groups;
    db::ParamReader r(reply.Payload);
    while (!r.AtEnd()) {
        Group g;
        g.Status = r.U16();
        g.State = ReadState(r);
        g.Record = r.Block();
        groups.push_back(g);
    }
    return groups;
}

struct Prepared {
    std::uint32_t Cursor = 0;
    std::string Table;
    bool OwnedByStatement = false;
    CursorState State;
    std::vector<db::TFieldDefinition> Fields;
};

// The error reply's table name, message, line and column.
struct ErrorInfo {
    std::string Database, Table, Message;
    std::int32_t Line = 0, Column = 0;
};
// The payload holds text fields followed by two I32 values. Database is the second text, Table the
// third and Message the sixth, and the other texts are read only to skip them.
ErrorInfo ReadError(const db::DecodedMessage& reply) {
    ErrorInfo e;
    db::ParamReader r(reply.Payload);
    r.Text();
    e.Database = r.Text();
    e.Table = r.Text();
    r.Text();
    r.Text();
    e.Message = r.Text();
    r.Text();
    r.Text();
    e.Line = r.I32();
    e.Column = r.I32();
    return e;
}

class ServerDatabase : public ::testing::Test {
protected:
    // The server process starts first, then the directories and tables are made with tabula-table.
    // GLOBAL's WINKEL gets three rows, and the second one's empty BTWNUMMER reads back as null.
    // The empty directory gets an empty WINKEL, and outside gets GEHEIM.
    ServerDatabase() : server_("", kConfig) {
        const std::string db = server_.Dir().Path() + "db";
        for (const char* sub : {"db", "empty", "outside"})
            std::filesystem::create_directories(server_.Dir().Path() + sub);
        TabulaTable({"create", db, "WINKEL", "--field", "KLANTNUMMER:String:20", "--field", "BTWNUMMER:String:20"});
        TabulaTable({"insert", db, "WINKEL", "K1001|NL001B01"});
        TabulaTable({"insert", db, "WINKEL", "K1002|"});
        TabulaTable({"insert", db, "WINKEL", "K1003|NL003B03"});
        TabulaTable({"create", server_.Dir().Path() + "empty", "WINKEL", "--field", "KLANTNUMMER:String:20"});
        TabulaTable({"create", server_.Dir().Path() + "outside", "GEHEIM", "--field", "X:String:5"});
    }

    // Failures here are recorded with EXPECT, and the client is returned anyway.
    std::unique_ptr<WireClient> Client() {
        auto c = std::make_unique<WireClient>(server_.Port());
        EXPECT_EQ(c->Connect(), 0);
        EXPECT_EQ(c->Login("ADMIN", "secret"), 0);
        return c;
    }
    // Payload of a single U32 handle, used for database, statement and cursor requests alike.
    static db::Bytes Handle(std::uint32_t h) {
        db::ParamWriter w;
        w.AddU32(h);
        return w.Payload();
    }
    // Returns 0 when there is no reply or the reply code is nonzero, so callers can test for 0. A
    // good reply must hold exactly the handle and a zero byte.
    static std::uint32_t OpenDatabase(WireClient& c, const std::string& name) {
        db::ParamWriter w;
        w.AddText(name);
        w.AddBool(true);
        const auto reply = c.Request(db::REQUEST_OPENDATADIR, w.Payload());
        if (!reply || reply->Header.Code != 0) return 0;
        db::ParamReader r(reply->Payload);
        const std::uint32_t handle = r.U32();
        EXPECT_EQ(r.U8(), 0);
        EXPECT_TRUE(r.AtEnd());
        return handle;
    }
    static std::uint32_t CreateStatement(WireClient& c, std::uint32_t database) {
        const auto reply = c.Request(db::REQUEST_CREATESTMT, Handle(database));
        if (!reply || reply->Header.Code != 0) return 0;
        return db::ParamReader(reply->Payload).U32();
    }
    // The statement, then the SQL's byte length, then the text, then fixed flags. The length must
    // equal the text's size, because a mismatch makes the server drop the connection, as the lie
    // test below shows.
    static db::Bytes PreparePayload(std::uint32_t statement, const std::string& sql) {
        db::ParamWriter w;
        w.AddU32(statement);
        w.AddU32(static_cast<std::uint32_t>(sql.size()));
        w.AddText(sql);
        w.AddBool(false);
        w.AddI32(-1);
        w.AddI32(1);
        w.AddI32(1);
        return w.Payload();
    }
    // Walks the fixed prepare-reply layout, checking the bytes the tests depend on and skipping
    // the rest. Each field definition is copied raw as kFieldDefinitionSize bytes, and the payload
    // must end right after the last one.
    static Prepared ReadPrepareReply(const db::DecodedMessage& reply) {
        Prepared p;
        db::ParamReader r(reply.Payload);
        EXPECT_EQ(r.U8(), 1);  // SELECT
        EXPECT_EQ(r.U8(), 0);  // no named result database
        r.U8();
        EXPECT_EQ(r.U8(), 0);  // fields are sent
        EXPECT_EQ(r.U32(), 0u);
        p.Cursor = r.U32();
        p.Table = r.Text();
        r.U8();
        r.U8();
        p.OwnedByStatement = r.U8() != 0;
        r.U8();
        p.State = ReadState(r);
        r.U8();
        const std::uint16_t count = r.U16();
        for (std::uint16_t i = 0; i < count; ++i) {
            db::TFieldDefinition f;
            r.Read(f.Data(), db::kFieldDefinitionSize);
            EXPECT_FALSE(f.Computed());
            p.Fields.push_back(f);
        }
        EXPECT_TRUE(r.AtEnd());
        return p;
    }
    static db::Bytes ExecutePayload(std::uint32_t statement) {
        db::ParamWriter w;
        w.AddU32(statement);
        w.AddU16(0);
        w.AddBool(false);
        w.AddBool(false);
        w.AddBool(false);
        w.AddBool(false);
        return w.Payload();
    }
    // The cursor, an empty block, then the flag that starts from the first row, then the
    // read-ahead count.
    static db::Bytes RowPayload(std::uint32_t cursor, std::uint32_t readAhead, bool beforeFirst = false) {
        db::ParamWriter w;
        w.AddU32(cursor);
        w.Add(nullptr, 0);
        w.AddBool(beforeFirst);
        w.AddBool(false);
        w.AddU32(readAhead);
        return w.Payload();
    }
    // Opens GLOBAL and prepares and executes the SELECT; the statement and
    // its prepare reply.
    std::pair<std::uint32_t, Prepared> Query(WireClient& c, const std::string& database, const std::string& sql) {
        const std::uint32_t d = OpenDatabase(c, database);
        const std::uint32_t s = CreateStatement(c, d);
        const auto prepared = c.Request(db::REQUEST_PREPARESTMT, PreparePayload(s, sql));
        EXPECT_TRUE(prepared && prepared->Header.Code == 0);
        // If the prepare fails, the statement comes back with a default Prepared whose Cursor is
        // 0, and callers check for that.
        if (!prepared || prepared->Header.Code != 0) return {s, {}};
        const Prepared p = ReadPrepareReply(*prepared);
        EXPECT_EQ(c.Status(db::REQUEST_EXECUTESTMT, ExecutePayload(s)), 0);
        return {s, p};
    }
    // The text of a string column in a row image.
    static std::string Column(const db::Bytes& record, const db::TFieldDefinition& f) {
        // Each field's slot is one null-flag byte at SlotOffset followed by PhysicalWidth bytes of
        // text padded with zeros. strnlen stops at the first zero or at the width. A record too
        // short for the slot yields "<no row>", and a zero flag yields "<null>".
        if (record.size() < static_cast<std::size_t>(f.SlotOffset() + 1 + f.PhysicalWidth())) return "<no row>";
        if (record[static_cast<std::size_t>(f.SlotOffset())] == 0) return "<null>";
        const char* at = reinterpret_cast<const char*>(record.data() + f.SlotOffset() + 1);
        return std::string(at, strnlen(at, static_cast<std::size_t>(f.PhysicalWidth())));
    }
    static std::size_t RowLength(const std::vector<db::TFieldDefinition>& fields) {
        std::size_t n = 0;
        for (const auto& f : fields) n += 1 + static_cast<std::size_t>(f.PhysicalWidth());
        return n;
    }

    ServerProcess server_;
};

TEST_F(ServerDatabase, TheQueryRoadWithReadAhead) {
    auto c = Client();
    const std::uint32_t d = OpenDatabase(*c, "global");
    ASSERT_NE(d, 0u);
    const std::uint32_t s = CreateStatement(*c, d);
    ASSERT_NE(s, 0u);
    const auto prepared = c->Request(db::REQUEST_PREPARESTMT, PreparePayload(s, "SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL"));
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->Header.Code, 0);
    const Prepared p = ReadPrepareReply(*prepared);
    EXPECT_EQ(p.Table, "WINKEL");
    EXPECT_TRUE(p.OwnedByStatement);
    EXPECT_TRUE(p.State.BeforeFirst);
    ASSERT_EQ(p.Fields.size(), 2u);
    EXPECT_EQ(p.Fields[0].Name(), "KLANTNUMMER");
    EXPECT_EQ(p.Fields[1].Name(), "BTWNUMMER");
    EXPECT_EQ(p.Fields[0].SlotOffset(), 0);
    EXPECT_EQ(p.Fields[1].SlotOffset(), 1 + p.Fields[0].PhysicalWidth());

    const auto executed = c->Request(db::REQUEST_EXECUTESTMT, ExecutePayload(s));
    ASSERT_TRUE(executed);
    ASSERT_EQ(executed->Header.Code, 0);
    db::ParamReader e(executed->Payload);
    // The execute reply holds a non-negative double, the I32 row count 3, and a cursor state whose
    // RecordCount is also 3, and nothing more.
    EXPECT_GE(e.Double(), 0.0);
    EXPECT_EQ(e.I32(), 3);
    EXPECT_EQ(ReadState(e).RecordCount, 3u);
    EXPECT_TRUE(e.AtEnd());

    EXPECT_EQ(c->Status(db::REQUEST_SETTOBEGIN, Handle(p.Cursor)), 0);
    // Read-ahead 10 over 3 rows: every row and the end in one reply.
    const auto rows = c->Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 10, true));
    ASSERT_TRUE(rows);
    const auto groups = ReadGroups(*rows);
    ASSERT_EQ(groups.size(), 4u);
    const char* expected[][2] = {{"K1001", "NL001B01"}, {"K1002", "<null>"}, {"K1003", "NL003B03"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(groups[i].Status, 0);
        EXPECT_EQ(groups[i].State.RecordNumber, i + 1);
        ASSERT_EQ(groups[i].Record.size(), RowLength(p.Fields));
        EXPECT_EQ(Column(groups[i].Record, p.Fields[0]), expected[i][0]);
        EXPECT_EQ(Column(groups[i].Record, p.Fields[1]), expected[i][1]);
    }
    // The closing group has status 8706, AfterLast set and an empty record.
    EXPECT_EQ(groups[3].Status, 8706);
    EXPECT_TRUE(groups[3].State.AfterLast);
    EXPECT_TRUE(groups[3].Record.empty());

    // The current row after the end, and a smaller read-ahead from the start.
    const auto current = c->Request(db::REQUEST_GETCURRECORD, RowPayload(p.Cursor, 1));
    ASSERT_TRUE(current);
    // Asking for the current row after the end gives the same closing status.
    EXPECT_EQ(ReadGroups(*current).at(0).Status, 8706);
    // Starting from the first row with read-ahead 2 yields two groups and leaves the cursor on
    // K1002, which the current-row request then shows.
    const auto two = c->Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 2, true));
    ASSERT_TRUE(two);
    ASSERT_EQ(ReadGroups(*two).size(), 2u);
    const auto cur = c->Request(db::REQUEST_GETCURRECORD, RowPayload(p.Cursor, 1));
    ASSERT_TRUE(cur);
    EXPECT_EQ(Column(ReadGroups(*cur).at(0).Record, p.Fields[0]), "K1002");

    // The statement's cursor goes with the statement only.
    EXPECT_EQ(c->Status(db::REQUEST_CLOSECURSOR, Handle(p.Cursor)), 0);
    EXPECT_EQ(c->Status(db::REQUEST_FREECURSOR, Handle(p.Cursor)), 0);
    EXPECT_EQ(c->Status(db::REQUEST_SETTOBEGIN, Handle(p.Cursor)), 0);
    EXPECT_EQ(c->Status(db::REQUEST_FREESTMT, Handle(s)), 0);
    EXPECT_EQ(c->Status(db::REQUEST_SETTOBEGIN, Handle(p.Cursor)), 11308);
    EXPECT_EQ(c->Status(db::REQUEST_CLOSEDATADIR, Handle(d)), 0);
    EXPECT_EQ(c->Status(db::REQUEST_CREATESTMT, Handle(d)), 11308);
}

// With no rows, read-ahead 10 yields only the closing group 8706.
TEST_F(ServerDatabase, AnEmptyTableEndsInTheFirstGroup) {
    auto c = Client();
    const auto [s, p] = Query(*c, "LEEG", "SELECT * FROM WINKEL");
    ASSERT_NE(p.Cursor, 0u);
    const auto rows = c->Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 10, true));
    ASSERT_TRUE(rows);
    const auto groups = ReadGroups(*rows);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Status, 8706);
}

// An unknown or unconfigured name such as NIETS or Memory gets 11294, while path-like names,
// including the empty one, get 11293. Either way the error echoes the name exactly as sent.
TEST_F(ServerDatabase, ErrorsNameWhatTheClientAskedForAndNoServerPath) {
    auto c = Client();
    const std::string serverPath = server_.Dir().Path();
    const struct {
        const char* name;
        std::uint16_t status;
    } databases[] = {{"NIETS", 11294}, {"../db", 11293}, {"db/..", 11293}, {"C:GLOBAL", 11293}, {"", 11293},
                     {"/etc", 11293}, {"Memory", 11294}};
    for (const auto& d : databases) {
        db::ParamWriter w;
        w.AddText(d.name);
        w.AddBool(true);
        const auto reply = c->Request(db::REQUEST_OPENDATADIR, w.Payload());
        ASSERT_TRUE(reply) << d.name;
        EXPECT_EQ(reply->Header.Code, d.status) << d.name;
        EXPECT_EQ(ReadError(*reply).Database, d.name);
    }

    const std::uint32_t d = OpenDatabase(*c, "GLOBAL");
    const struct {
        const char* sql;
        std::uint16_t status;
        const char* table;
    } statements[] = {
        {"SELECT * FROM ONBEKEND", 11010, "ONBEKEND"},
        {"SELECT * FROM \"../outside/GEHEIM\"", 11288, nullptr},
        {"SELECT * FROM \"" "/tmp/GEHEIM\"", 11288, nullptr},
        {"SELECT X FROM \"..\\outside\\GEHEIM.dat\"", 11288, nullptr},
        {"SELECT KLANTNUMMER INTO \"../NIEUW\" FROM WINKEL", 11288, nullptr},
        {"SELECT NIETBESTAAND FROM WINKEL", 11949, nullptr},
        {"SELECT KLANTNUMMER\nFROM", 11949, nullptr},
    };
    for (const auto& st : statements) {
        const std::uint32_t s = CreateStatement(*c, d);
        const auto reply = c->Request(db::REQUEST_PREPARESTMT, PreparePayload(s, st.sql));
        ASSERT_TRUE(reply) << st.sql;
        EXPECT_EQ(reply->Header.Code, st.status) << st.sql;
        const ErrorInfo e = ReadError(*reply);
        if (st.table) {
            EXPECT_EQ(e.Table, st.table);
        }
        EXPECT_EQ(e.Database, "GLOBAL") << st.sql;
        if (st.status == 11949) {
            EXPECT_GT(e.Line, 0) << st.sql;
        }
        // No error payload may contain the server's directory path anywhere in its bytes.
        const std::string bytes(reply->Payload.begin(), reply->Payload.end());
        EXPECT_EQ(bytes.find(serverPath), std::string::npos) << st.sql;
    }
    // A statement the engine does not execute, and megabytes of SQL.
    const std::uint32_t s = CreateStatement(*c, d);
    // DELETE prepares but fails at execute. The 3 << 20 = 3,145,728 characters of SQL are refused
    // at prepare, and the same statement can still prepare a valid SELECT afterwards.
    EXPECT_EQ(c->Status(db::REQUEST_PREPARESTMT, PreparePayload(s, "DELETE FROM WINKEL")), 0);
    EXPECT_EQ(c->Status(db::REQUEST_EXECUTESTMT, ExecutePayload(s)), 11950);
    EXPECT_EQ(c->Status(db::REQUEST_PREPARESTMT, PreparePayload(s, "SELECT " + std::string(3 << 20, 'A'))), 11949);
    EXPECT_EQ(c->Status(db::REQUEST_PREPARESTMT, PreparePayload(s, "SELECT * FROM WINKEL")), 0);
    // An SQL length that is not the text's breaks the request.
    db::ParamWriter lying;
    lying.AddU32(s);
    lying.AddU32(5);
    lying.AddText("SELECT * FROM WINKEL");
    lying.AddBool(false);
    lying.AddI32(-1);
    lying.AddI32(1);
    lying.AddI32(1);
    ASSERT_TRUE(c->Send(db::REQUEST_PREPARESTMT, lying.Payload()));
    EXPECT_TRUE(c->Closed());
}

// Handles from session a get 11308 in session b, the same code as a freed or never-issued handle
// such as 1 or 0xDEADBEEF.
TEST_F(ServerDatabase, HandlesBelongToTheirSession) {
    auto a = Client();
    auto b = Client();
    const auto [s, p] = Query(*a, "GLOBAL", "SELECT KLANTNUMMER FROM WINKEL");
    ASSERT_NE(p.Cursor, 0u);
    for (std::uint16_t code : {db::REQUEST_SETTOBEGIN, db::REQUEST_CLOSECURSOR, db::REQUEST_FREECURSOR})
        EXPECT_EQ(b->Status(code, Handle(p.Cursor)), 11308) << code;
    EXPECT_EQ(b->Status(db::REQUEST_FREESTMT, Handle(s)), 11308);
    EXPECT_EQ(b->Status(db::REQUEST_EXECUTESTMT, ExecutePayload(s)), 11308);
    EXPECT_EQ(b->Status(db::REQUEST_CREATESTMT, Handle(1)), 11308);
    EXPECT_EQ(b->Status(db::REQUEST_GETNEXTRECORD, RowPayload(0xDEADBEEF, 1)), 11308);
    // a's cursor is untouched.
    const auto rows = a->Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 10, true));
    ASSERT_TRUE(rows);
    // Session a still reads its three rows and the closing group.
    EXPECT_EQ(ReadGroups(*rows).size(), 4u);
}

TEST_F(ServerDatabase, ARowReplyLostWithItsConnectionIsAnsweredAgainNotReadTwice) {
    auto c = Client();
    const auto [s, p] = Query(*c, "GLOBAL", "SELECT KLANTNUMMER FROM WINKEL");
    ASSERT_NE(p.Cursor, 0u);
    const auto first = c->Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 1, true));
    ASSERT_TRUE(first);
    EXPECT_EQ(Column(ReadGroups(*first).at(0).Record, p.Fields[0]), "K1001");

    // The second row's reply is lost with the connection.
    const std::uint32_t id = c->SessionId(), received = c->RepliesReceived();
    ASSERT_TRUE(c->Send(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 1)));
    c->Socket().Close();
    // Waiting for this log line ensures the reconnect finds the kept session rather than racing
    // its teardown.
    ASSERT_TRUE(server_.WaitForLog("session kept for reconnection"));

    WireClient back(server_.Port());
    ASSERT_EQ(back.Reconnect(id, false, received), 0);
    const auto again = back.Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 1));
    ASSERT_TRUE(again);
    // The repeated request is answered with K1002, the lost reply, not K1003. The cursor therefore
    // moved only once for that row.
    EXPECT_EQ(Column(ReadGroups(*again).at(0).Record, p.Fields[0]), "K1002");
    const auto third = back.Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 1));
    ASSERT_TRUE(third);
    EXPECT_EQ(Column(ReadGroups(*third).at(0).Record, p.Fields[0]), "K1003");

    // Nothing lost this time: the request is executed as usual.
    const std::uint32_t now = back.RepliesReceived();
    back.Socket().Close();
    WireClient again2(server_.Port());
    ASSERT_EQ(again2.Reconnect(id, false, now), 0);
    const auto end = again2.Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 1));
    ASSERT_TRUE(end);
    EXPECT_EQ(ReadGroups(*end).at(0).Status, 8706);
}

TEST_F(ServerDatabase, EverythingIsFreedAtLogoutAndShutdown) {
    auto c = Client();
    const auto [s, p] = Query(*c, "GLOBAL", "SELECT KLANTNUMMER FROM WINKEL");
    ASSERT_NE(p.Cursor, 0u);
    // After LOGOUT the server closes the connection. The log line confirms the session, with its
    // open statement and cursor, has been dropped before the next client logs in.
    ASSERT_TRUE(c->Send(db::REQUEST_LOGOUT));
    EXPECT_TRUE(c->Closed());
    ASSERT_TRUE(server_.WaitForLog("logged out"));
    auto d = Client();
    const auto [s2, p2] = Query(*d, "GLOBAL", "SELECT KLANTNUMMER FROM WINKEL");
    ASSERT_NE(p2.Cursor, 0u);
    // Stopping the server with a session still holding a cursor must exit with 0 and close that
    // client's connection.
    EXPECT_EQ(server_.Stop(), 0);
    EXPECT_TRUE(d->Closed());
}

TEST_F(ServerDatabase, EncryptedAndCompressedRoadReadsTheSameRows) {
    WireClient c(server_.Port());
    // Connect(true) opens the encrypted road, and compression level 6 is set after login, before
    // any query.
    ASSERT_EQ(c.Connect(true), 0);
    ASSERT_EQ(c.Login("ADMIN", "secret"), 0);
    c.SetCompression(6);
    const auto [s, p] = Query(c, "GLOBAL", "SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL");
    ASSERT_NE(p.Cursor, 0u);
    const auto rows = c.Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 10, true));
    ASSERT_TRUE(rows);
    const auto groups = ReadGroups(*rows);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(Column(groups[2].Record, p.Fields[1]), "NL003B03");
    // The header's compression field shows the four-group reply actually went compressed.
    EXPECT_NE(db::LevelUsed(rows->Header.Compression), 0);  // a reply of this size goes compressed
}

// Four reader sessions each run 15 rounds of query, read every row and free the statement, while
// the main thread appends 15 rows through separate tabula-table processes. Every key must start
// with K, and a round may not see fewer rows than the round before.
TEST_F(ServerDatabase, SessionsReadWhileAnotherProcessAppends) {
    constexpr int kReaders = 4, kRounds = 15, kAppends = 15;
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t)
        readers.emplace_back([this] {
            auto c = Client();
            std::size_t seen = 0;
            for (int round = 0; round < kRounds; ++round) {
                const auto [s, p] = Query(*c, "GLOBAL", "SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL");
                // Query has already recorded the failure, so the thread just stops.
                if (p.Cursor == 0) return;
                std::size_t rows = 0;
                bool more = true, first = true;
                while (more) {
                    // Only the first request of a round starts from the first row. Later requests
                    // continue from the cursor, four rows at a time.
                    const auto reply = c->Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 4, first));
                    first = false;
                    if (!reply || reply->Header.Code != 0) {
                        ADD_FAILURE() << "row request failed";
                        return;
                    }
                    for (const Group& g : ReadGroups(*reply)) {
                        // The first group with a nonzero status ends the round, and groups after
                        // it are ignored.
                        if (g.Status != 0) {
                            more = false;
                            break;
                        }
                        const std::string key = Column(g.Record, p.Fields[0]);
                        EXPECT_EQ(key.substr(0, 1), "K") << key;  // never a torn row
                        ++rows;
                    }
                }
                EXPECT_GE(rows, seen);  // rows only come, never go
                seen = rows;
                // Freeing the statement each round also drops its cursor, so the sessions do not
                // pile up open statements.
                EXPECT_EQ(c->Status(db::REQUEST_FREESTMT, Handle(s)), 0);
            }
        });
    const std::string db = server_.Dir().Path() + "db";
    for (int i = 0; i < kAppends; ++i) TabulaTable({"insert", db, "WINKEL", "K2" + std::to_string(100 + i) + "|NL"});
    for (auto& t : readers) t.join();
    auto c = Client();
    const auto [s, p] = Query(*c, "GLOBAL", "SELECT KLANTNUMMER FROM WINKEL");
    const auto rows = c->Request(db::REQUEST_GETNEXTRECORD, RowPayload(p.Cursor, 100, true));
    ASSERT_TRUE(rows);
    // After all appends, read-ahead 100 must return the 3 original rows, the 15 new ones and the
    // closing group.
    EXPECT_EQ(ReadGroups(*rows).size(), 3u + kAppends + 1);
}

}  // namespace
