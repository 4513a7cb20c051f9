// Remote sessions against tabula-server running as a separate process:
// activation in every mode, the server's refusals, a connection the server
// drops, a server that dies and comes back, and the wizard's company
// settings with a server.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/company_session.h"
#include "db/client/remote_link.h"
#include "db/client/remote_query.h"
#include "db/client/tabula_query.h"
#include "db/remote/message_transport.h"
#include "db/remote/request_codes.h"
#include "platform/thread_identity.h"
#include "server_process.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::ProcessEngineTest;

// Server configuration with one user; the trailing space is part of the password, which is why the
// wrongPassword case, sending it without the space, is refused.
const std::string kSections = "[Users]\nwizusr=\"marlowe \"\n";

// Points a session at the server by address and port and logs in as that user; each remote test
// calls this before SetActive.
void Configure(TTabulaSession& session, const ServerProcess& server, const std::string& name) {
    session.SetSessionName(name);
    session.SetSessionType(stRemote);
    session.SetRemoteAddress("127.0.0.1");
    session.SetRemotePort(server.Port());
    session.SetRemoteUser("wizusr");
    session.SetRemotePassword("marlowe ");
}

// Returns the engine error code of a failed activation, or 0 when activation succeeds, so tests
// compare codes directly.
std::uint16_t ActivationCode(TTabulaSession& session) {
    try {
        session.SetActive(true);
    } catch (const ETabulaEngineError& e) {
        return e.EngineErrorCode;
    }
    return 0;
}

// Client encryption flag, client compression level and an extra server configuration line; the
// encrypted cases run with the server requiring encryption or not.
struct ModeCase {
    bool encryption;
    std::uint8_t compression;
    const char* serverLines;
};

class RemoteServerModeTest : public ProcessEngineTest, public ::testing::WithParamInterface<ModeCase> {};

// For each mode the session must log in, report the server version, send a parameter change and
// log out without the password ever reaching the server log.
TEST_P(RemoteServerModeTest, ActivatesLogsInAndLogsOut) {
    const ModeCase& c = GetParam();
    ServerProcess server(c.serverLines, kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    TTabulaSession session;
    Configure(session, server, "Modes");
    session.SetRemoteEncryption(c.encryption);
    session.SetRemoteCompression(c.compression);
    session.SetActive(true);
    RemoteLink* link = session.DataSession()->Link();
    ASSERT_TRUE(link && link->LoggedIn());
    // The server version is read from the link once logged in.
    EXPECT_EQ(link->ServerVersion(), 42600);
    EXPECT_TRUE(server.WaitForLog("user wizusr logged in"));
    // A session parameter changed while logged in goes to the server and is answered.
    session.SetLockWaitTime(500);
    // Deactivation sends the logout, which the server logs.
    session.SetActive(false);
    EXPECT_TRUE(server.WaitForLog("logged out")) << server.Log();
    EXPECT_EQ(server.Log().find("marlowe"), std::string::npos);  // never a password in the log
}

INSTANTIATE_TEST_SUITE_P(Modes, RemoteServerModeTest,
                         ::testing::Values(ModeCase{false, 0, ""}, ModeCase{true, 0, "EncryptionRequired=1"},
                                           ModeCase{false, 6, ""}, ModeCase{true, 9, ""}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             // Names a case from its mode, e.g. encryption on with level 9 gives
                             // EncryptedLevel9.
                             return std::string(info.param.encryption ? "Encrypted" : "Plain") + "Level" +
                                    std::to_string(info.param.compression);
                         });

// setup, when set, runs after Configure to change a single setting; code is the engine error
// activation must end in.
struct RefusalCase {
    const char* what;
    const char* serverLines;
    std::function<void(TTabulaSession&)> setup;
    std::uint16_t code;
};

class RemoteServerRefusalTest : public ProcessEngineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RemoteServerRefusalTest, FailsTheActivationWithTheServersCode) {
    const RefusalCase& c = GetParam();
    ServerProcess server(c.serverLines, kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    TTabulaSession session;
    Configure(session, server, "Refused");
    if (c.setup) c.setup(session);
    EXPECT_EQ(ActivationCode(session), c.code) << server.Log();
    EXPECT_FALSE(session.Active());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RemoteServerRefusalTest,
    ::testing::Values(
        RefusalCase{"encryptionRequired", "EncryptionRequired=1", nullptr, TABULA_REMOTEENCRYPTREQ},
        RefusalCase{"addressBlocked", "BlockedAddresses=10.*, 127.0.0.?", nullptr, TABULA_REMOTEADDRESSBLOCK},
        RefusalCase{"noLogins", "AcceptLogins=0", nullptr, TABULA_REMOTENOLOGIN},
        RefusalCase{"wrongPassword", "", [](TTabulaSession& s) { s.SetRemotePassword("marlowe"); },
                    TABULA_REMOTEINVLOGIN},
        RefusalCase{"wrongEncryptionPassword", "",
                    [](TTabulaSession& s) { s.SetRemoteEncryptionPassword("another secret"); },
                    TABULA_REMOTEINVLOGIN},
        // With encryption on the server cannot even read the login request: it
        // closes the connection.
        RefusalCase{"wrongEncryptionPasswordEncrypted", "",
                    [](TTabulaSession& s) {
                        // With encryption on, the login request is encrypted with a key the server
                        // does not share, so it cannot be read and the connection is closed,
                        // giving the lost-connection code instead of an invalid login.
                        s.SetRemoteEncryption(true);
                        s.SetRemoteEncryptionPassword("another secret");
                    },
                    TABULA_REMOTECOMMLOST}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.what); });

TEST_F(ProcessEngineTest, AServerWithNoFreeConnectionRefusesTheSecondSession) {
    // With MaxConnections=1 the second session is refused with TABULA_REMOTEMAXCONNECT while the
    // first stays active.
    ServerProcess server("MaxConnections=1", kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    TTabulaSession first, second;
    Configure(first, server, "First");
    Configure(second, server, "Second");
    first.SetActive(true);
    EXPECT_EQ(ActivationCode(second), TABULA_REMOTEMAXCONNECT);
    EXPECT_TRUE(first.Active());
    EXPECT_FALSE(second.Active());
}

TEST(RemoteServerVersionTest, AClientOfAnotherMajorVersionIsRefused) {
    ServerProcess server("", kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    RemoteSettings remote;
    remote.Port = server.Port();
    // Drives a RemoteLink directly rather than through a session, so the client version can be set
    // before Connect.
    RemoteLink link(remote, SessionSettings{}, Md5("TABULA_SIG"));
    // The server does not accept this client version: Connect throws 11286 and the link ends
    // unconnected.
    link.SetClientVersion(52600);
    try {
        link.Connect();
        FAIL() << "connected";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.Message(), "TABULA Engine Error # 11286 A call to the database server at '127.0.0.1' failed, "
                               "the client engine version does not match the server");
    }
    EXPECT_FALSE(link.Connected());
}

// Another connection takes the session over; the server closes the first
// connection, and the session's next request takes it back with the same id.
TEST_F(ProcessEngineTest, AConnectionTheServerDropsIsReconnectedWithTheSameSession) {
    ServerProcess server("", kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    TTabulaSession session;
    Configure(session, server, "Dropped");
    session.SetActive(true);
    RemoteLink& link = *session.DataSession()->Link();
    // Kept to check that the session comes back under the same id.
    const std::uint32_t id = link.SessionId();

    {
        // A second raw connection sends a reconnect for the session's id, which makes the server
        // take the session over and close the first connection.
        platform::TcpSocket other;
        ASSERT_EQ(other.Open(), 0);
        ASSERT_EQ(other.Connect("127.0.0.1", server.Port()), 0);
        // Reconnect parameters in order: protocol version, session id, a flag, client
        // identification from host name and process id, thread id, then the count 2.
        ParamWriter w;
        w.AddI64(kProtocolVersion);
        w.AddU32(id);
        w.AddBool(false);
        w.AddText(ClientIdentification(platform::HostName(), platform::CurrentProcessId()));
        w.AddU32(platform::CurrentThreadId());
        w.AddU32(2);  // login and session parameters: nothing lost
        const BuiltMessage m = BuildMessage(REQUEST_RECONNECT, w.Payload(), CodecSettings{}, nullptr);
        ASSERT_TRUE(SendAll(other, m.Message.data(), m.Message.size()));
        // Reply code 0 means the takeover was accepted; waiting for the log line makes sure the
        // first connection is gone before the session's next request.
        const DecodedMessage reply = DecodeMessage(
            ReceiveMessage(other, Md5("TABULA_SIG"), TransferClock::now() + std::chrono::seconds(10)), nullptr);
        ASSERT_EQ(reply.Header.Code, 0);
        ASSERT_TRUE(server.WaitForLog("session taken over"));
    }
    // This request finds its connection closed and reconnects.
    session.SetLockWaitTime(321);  // a request on the dropped connection
    EXPECT_EQ(link.SessionId(), id);
    EXPECT_TRUE(link.Connected());
    const std::string log = server.Log();
    const std::string line = "session " + std::to_string(id) + " reconnected";
    // The reconnect line must appear twice: once for the raw takeover and once for the session's
    // own reconnect.
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
    session.SetActive(false);
}

// A dead server makes the request fail with 11276; once a server is back
// the session goes on (a restarted server gives it a new session).
TEST_F(ProcessEngineTest, ARequestToAKilledServerFailsAndTheSessionGoesOnWhenItIsBack) {
    ServerProcess server("", kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    TTabulaSession session;
    Configure(session, server, "Killed");
    session.SetActive(true);
    // A process killed by a signal reports 128 plus the signal number, following the shell
    // convention.
    ASSERT_EQ(server.Stop(SIGKILL), 128 + SIGKILL);
    try {
        session.SetLockWaitTime(111);
        FAIL() << "the request went through";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.EngineErrorCode, TABULA_REMOTECOMMLOST);
    }
    // A lost connection fails the request but does not deactivate the session.
    EXPECT_TRUE(session.Active());
    server.Restart();
    ASSERT_TRUE(server.Running()) << server.Log();
    // After the restart the next request logs in again, which the new server logs.
    session.SetLockWaitTime(222);
    EXPECT_TRUE(session.DataSession()->Link()->LoggedIn());
    EXPECT_TRUE(server.WaitForLog("user wizusr logged in"));
    session.SetActive(false);
    EXPECT_TRUE(server.WaitForLog("logged out"));
}

// ---------------------------------------------------------------------------
// Databases, statements and cursors on the server

class RemoteQueryTest : public ProcessEngineTest {
protected:
    // The server maps database GLOBAL to a GLOBAL directory under its own directory; tables are
    // built there before any session: WINKEL with three rows, the second without VAT number, and
    // LEEG with none.
    RemoteQueryTest() : server_("", kSections + "[Databases]\nGLOBAL=GLOBAL\n") {
        std::filesystem::create_directories(server_.Dir().Path() + "GLOBAL");
        Table({"create", "WINKEL", "--field", "KLANTNUMMER:String:20", "--field", "BTWNUMMER:String:20"});
        Table({"insert", "WINKEL", "K1001|NL001234567B01"});
        Table({"insert", "WINKEL", "K1002|"});
        Table({"insert", "WINKEL", "K1003|NL003B03"});
        Table({"create", "LEEG", "--field", "KLANTNUMMER:String:20"});
        Configure(Session(), server_, "Default");
        Session().SetRemoteTrace(true);
        // Records each request's code so tests count requests with Sent.
        Session().OnRemoteTrace = [this](TTabulaSession&, const TTraceRecord& record) {
            if (record.Kind == trRequest) requests_.push_back(record.RequestCode);
        };
    }
    // The default session outlives the fixture, so the handler that captures this is removed; the
    // engine is deactivated first so logout and close requests are still recorded while requests_
    // exists.
    ~RemoteQueryTest() override {
        Engine().SetActive(false);
        Session().OnRemoteTrace = nullptr;
        Session().SetRemoteTrace(false);
    }
    // args[0] is the tabula-table command and the database directory is inserted after it; every
    // argument is single-quoted.
    void Table(std::vector<std::string> args) const {
        std::string command = "'" + std::string(VESTARO_BINARY_DIR) + "/bin/tabula-table' '" + args[0] + "' '" +
                              server_.Dir().Path() + "GLOBAL'";
        for (std::size_t i = 1; i < args.size(); ++i) command += " '" + args[i] + "'";
        ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
    }
    // How many requests with this code were sent so far.
    int Sent(std::uint16_t code) const { return static_cast<int>(std::count(requests_.begin(), requests_.end(), code)); }

    ServerProcess server_;
    std::vector<std::uint16_t> requests_;
};

TEST_F(RemoteQueryTest, TheWizardsCustomerQueryReadsRowsFromTheServer) {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    Session().SetActive(true);
    {
        TTabulaQuery query;
        query.SetDatabaseName("GLOBAL");
        query.AddSQL("SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL");
        query.Open();
        ASSERT_FALSE(query.AtEnd());
        TField& number = query.FieldNamed("KLANTNUMMER");
        TField& vat = query.FieldNamed("BTWNUMMER");
        EXPECT_EQ(number.AsString(), "K1001");
        EXPECT_EQ(vat.AsString(), "NL001234567B01");
        query.Next();
        EXPECT_EQ(number.AsString(), "K1002");
        EXPECT_TRUE(vat.IsNull());
        // From K1002 the first Next reaches K1003 and the second hits the end; the fields keep the
        // last row, and Prior and First scroll back.
        query.Next();
        query.Next();
        EXPECT_TRUE(query.AtEnd());
        EXPECT_EQ(number.AsString(), "K1003");
        query.Prior();
        EXPECT_EQ(number.AsString(), "K1002");
        query.First();
        EXPECT_EQ(number.AsString(), "K1001");
    }
    // One request of each statement step; destroying the query frees the statement.
    EXPECT_EQ(Sent(REQUEST_OPENDATADIR), 1);
    EXPECT_EQ(Sent(REQUEST_CREATESTMT), 1);
    EXPECT_EQ(Sent(REQUEST_PREPARESTMT), 1);
    EXPECT_EQ(Sent(REQUEST_EXECUTESTMT), 1);
    EXPECT_EQ(Sent(REQUEST_FREESTMT), 1);
    EXPECT_EQ(Sent(REQUEST_CLOSECURSOR), 0);  // the cursor belongs to the statement
    Session().SetActive(false);
    // Deactivating closes the database, and the logout is the last request.
    EXPECT_EQ(Sent(REQUEST_CLOSEDATADIR), 1);
    EXPECT_EQ(requests_.back(), REQUEST_LOGOUT);
}

TEST_F(RemoteQueryTest, ADatabaseOpenedTwiceIsOpenedOnceOnTheServer) {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    Session().SetActive(true);
    TDataSession& data = *Session().DataSession();
    // The name is matched without case or surrounding spaces, so both opens return one handle with
    // two references; the first close only drops a reference, and the second sends CLOSEDATADIR.
    const std::uint32_t handle = data.OpenRemoteDatabase("GLOBAL", false);
    EXPECT_EQ(data.OpenRemoteDatabase(" global ", false), handle);
    EXPECT_EQ(data.RemoteDatabaseReferences("Global"), 2);
    data.CloseRemoteDatabase("GLOBAL");
    EXPECT_EQ(Sent(REQUEST_CLOSEDATADIR), 0);
    data.CloseRemoteDatabase("GLOBAL");
    EXPECT_EQ(Sent(REQUEST_OPENDATADIR), 1);
    EXPECT_EQ(Sent(REQUEST_CLOSEDATADIR), 1);
    EXPECT_EQ(data.RemoteDatabaseReferences("GLOBAL"), 0);
}

TEST_F(RemoteQueryTest, ReadAheadBringsTheRowsAndTheEndInOneRequest) {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    Session().SetActive(true);
    RemoteLink& link = *Session().DataSession()->Link();
    const std::uint32_t database = Session().DataSession()->OpenRemoteDatabase("GLOBAL", false);
    // Works on a statement and cursor directly to set ReadAhead on the cursor.
    TRemoteStatement statement(link, database);
    statement.Prepare("SELECT KLANTNUMMER FROM WINKEL", false, -1);
    QueryExecuteResult result = statement.Execute({});
    auto& cursor = static_cast<TRemoteCursor&>(*result.Cursor);
    EXPECT_EQ(cursor.RecordCount(), 3);
    // ReadAhead 10 exceeds the 3 rows, so one GETNEXTRECORD brings all rows and the end, and the
    // later TABULA_EOF costs no request.
    cursor.ReadAhead = 10;
    cursor.SetToBegin();
    const int before = Sent(REQUEST_GETNEXTRECORD);
    std::vector<std::string> numbers;
    while (cursor.GetNextRecord() == 0) numbers.push_back(reinterpret_cast<const char*>(cursor.Record() + 1));
    EXPECT_EQ(numbers, (std::vector<std::string>{"K1001", "K1002", "K1003"}));
    EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD), before + 1);
    EXPECT_EQ(cursor.GetNextRecord(), TABULA_EOF);
    EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD), before + 1);
}

TEST_F(RemoteQueryTest, TheQuerysBlockReadSizeFetchesTheRowsInOneRequest) {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    Session().SetActive(true);
    // Block size 1 costs 3 row requests plus 1 for the end, 4 in all; block size 10 fetches
    // everything in 1.
    for (const std::uint32_t blockReadSize : {1u, 10u}) {
        TTabulaQuery query;
        query.SetDatabaseName("GLOBAL");
        query.AddSQL("SELECT KLANTNUMMER FROM WINKEL");
        query.SetBlockReadSize(blockReadSize);
        const int before = Sent(REQUEST_GETNEXTRECORD);
        query.Open();
        std::vector<std::string> numbers;
        for (; !query.AtEnd(); query.Next()) numbers.push_back(query.FieldNamed("KLANTNUMMER").AsString());
        EXPECT_EQ(numbers, (std::vector<std::string>{"K1001", "K1002", "K1003"}));
        // One row a request and one for the end, or everything at once.
        EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD) - before, blockReadSize == 1 ? 4 : 1) << blockReadSize;
    }
}

// A query that must fail: database and SQL to run and the full expected error text.
struct QueryFailure {
    const char* what;
    std::string database, sql;
    std::string message;
};

class RemoteQueryFailureTest : public RemoteQueryTest, public ::testing::WithParamInterface<QueryFailure> {};

TEST_P(RemoteQueryFailureTest, RaisesTheServersErrorWithItsContext) {
    const QueryFailure& c = GetParam();
    ASSERT_TRUE(server_.Running()) << server_.Log();
    Session().SetActive(true);
    TTabulaQuery query;
    query.SetDatabaseName(c.database);
    query.AddSQL(c.sql);
    try {
        query.Open();
        FAIL() << "opened";
    } catch (const ETabulaEngineError& e) {
        // An unknown database names the database and the server; an unknown table names the table.
        EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_FALSE(query.Active());
    // A failed query leaves the session active.
    EXPECT_TRUE(Session().Active());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RemoteQueryFailureTest,
    ::testing::Values(
        QueryFailure{"unknownDatabase", "ELDERS", "SELECT KLANTNUMMER FROM WINKEL",
                     "TABULA Engine Error # 11294 The database 'ELDERS' does not exist on the database server at "
                     "'127.0.0.1'"},
        QueryFailure{"unknownTable", "GLOBAL", "SELECT KLANTNUMMER FROM WINKELS",
                     "TABULA Engine Error # 11010 Table or backup file 'WINKELS' does not exist"}),
    [](const ::testing::TestParamInfo<QueryFailure>& info) { return std::string(info.param.what); });

// An empty table is at its end right after Open, with every field null.
TEST_F(RemoteQueryTest, AnEmptyTableOpensAtItsEnd) {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    Session().SetActive(true);
    TTabulaQuery query;
    query.SetDatabaseName("GLOBAL");
    query.AddSQL("SELECT KLANTNUMMER FROM LEEG");
    query.Open();
    EXPECT_TRUE(query.AtEnd());
    EXPECT_TRUE(query.FieldNamed("KLANTNUMMER").IsNull());
}

// ---------------------------------------------------------------------------
// The wizard's company settings

class CompanyServerTest : public ProcessEngineTest {
protected:
    // Writes a company list with company 000 in this directory, using the server at the given
    // address; lines end in CRLF.
    std::string Config(const std::string& server) {
        return dir.Write("CONFIG07.INI", "[BEDRIJVEN]\r\n000=Alpha\r\n[000]\r\nBEDRIJF_DIRECTORY=" + dir.Path() +
                                             "\r\nUSE_DBSERVER=1\r\nPC_DBSERVER=" + server + "\r\n");
    }
    ScratchDir dir;
};

TEST_F(CompanyServerTest, AServerCompanyKeepsAnActiveRemoteSession) {
    ServerProcess server("", kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    TTabulaSession& session = Session();
    session.SetRemotePort(server.Port());
    // Reading the settings activates the shared session with the port set just above.
    const app::CompanyLocation location = app::ReadCompanySettings(Config("127.0.0.1"), "000", session);
    EXPECT_TRUE(location.Settings.UseServer);
    EXPECT_EQ(location.GlobalLocation, app::ServerGlobalDatabase);
    ASSERT_TRUE(session.Active());
    EXPECT_EQ(session.SessionType(), stRemote);
    EXPECT_TRUE(session.DataSession()->Link()->LoggedIn());
    // The company settings also leave the link pinging.
    EXPECT_TRUE(session.DataSession()->Link()->Pinging());
    session.SetActive(false);
}

TEST_F(CompanyServerTest, AStoppedServerFallsBackToLocalFilesWithinTheConnectLimit) {
    ServerProcess server("", kSections);
    ASSERT_TRUE(server.Running()) << server.Log();
    // The port is kept and the server stopped, so connects to it fail.
    const std::uint16_t port = server.Port();
    ASSERT_EQ(server.Stop(), 0);
    TTabulaSession& session = Session();
    session.SetRemotePort(port);
    const auto started = std::chrono::steady_clock::now();
    const app::CompanyLocation location = app::ReadCompanySettings(Config("127.0.0.1"), "000", session);
    // The fallback to local files must come within ten seconds, switching the session type to
    // local and leaving it inactive.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(location.Settings.UseServer);
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(session.SessionType(), stLocal);
}

}  // namespace
}  // namespace db
