/*
 * Tests that a remote session which cannot reach or talk to its database server fails activation
 * with a TABULA engine error, stays inactive, keeps every remote setting it was given, and
 * activates once it is switched to a local session. Refused connections come from a loopback port
 * that is bound but never listened on. A scripted peer that closes the connection covers a lost
 * connection. The default-session tests show that a failing remote default session also stops a
 * named session from opening until the default is turned local.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "db/remote/request_codes.h"
#include "platform/tcp_socket.h"
#include "scripted_peer.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::ProcessEngineTest;

// A loopback port that is taken but where nothing listens: every connect to
// it is refused for as long as this object lives.
class SilentLoopbackPort {
public:
    // Binding to port 0 lets the system pick a free port, and no listen call follows, so connects
    // are refused; keeping the socket open stops anything else from taking that port while the
    // test runs.
    SilentLoopbackPort() {
        EXPECT_EQ(socket_.Open(), 0);
        EXPECT_EQ(socket_.Bind("127.0.0.1", 0), 0);
        // Reads back the port the system picked; every test hands it to SetRemotePort.
        socket_.LocalAddress(port_);
    }
    std::int32_t Port() const { return port_; }

private:
    platform::TcpSocket socket_;
    std::uint16_t port_ = 0;
};

// Builds the whole text of error 11280 for one server name, so a test also checks which name the
// session reported: the host when one is set, otherwise the address.
std::string CannotConnectTo(const std::string& server) {
    return "TABULA Engine Error # 11280 A connection to the database server at '" + server +
           "' cannot be established";
}

// A label longer than 63 characters: the resolver rejects the name without
// asking any name server.
const std::string kUnresolvableHost = std::string(64, 'x') + ".invalid";

// One unreachable setup: what names the case, host, address and service go to the session,
// namedServer is the name expected in the message and in ContextServer, and socketError is the
// expected SocketError.
struct UnreachableCase {
    const char* what;
    std::string host, address, service;
    std::string namedServer;
    int socketError;
};

class UnreachableServerTest : public ProcessEngineTest,
                              public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(UnreachableServerTest, FailsWith11280AndLeavesTheSessionInactiveWithItsSettings) {
    const UnreachableCase& c = GetParam();
    SilentLoopbackPort port;
    TTabulaSession session;
    session.SetSessionName("Remote");
    session.SetSessionType(stRemote);
    session.SetRemoteHost(c.host);
    session.SetRemoteAddress(c.address);
    session.SetRemotePort(port.Port());
    session.SetRemoteService(c.service);
    session.SetRemoteUser("wizusr");
    int shutdowns = 0;
    // Counts shutdown notifications; exactly one is expected even though the session never became
    // active.
    session.OnShutdown = [&](TTabulaSession&) { ++shutdowns; };

    // Activation must throw; reaching FAIL means a connection was made.
    try {
        session.SetActive(true);
        FAIL() << "activation succeeded";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.EngineErrorCode, TABULA_REMOTECONNECT);
        EXPECT_EQ(e.Message(), CannotConnectTo(c.namedServer));
        EXPECT_EQ(e.ContextServer, c.namedServer);
        EXPECT_EQ(e.SocketError, c.socketError);
    }
    // After the failure there is no data session, yet type, host, address, port and user are all
    // unchanged.
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(session.DataSession(), nullptr);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(session.SessionType(), stRemote);
    EXPECT_EQ(session.RemoteHost(), c.host);
    EXPECT_EQ(session.RemoteAddress(), c.address);
    EXPECT_EQ(session.RemotePort(), port.Port());
    EXPECT_EQ(session.RemoteUser(), "wizusr");

    // A local activation on the same object succeeds, so the failed remote attempt leaves nothing
    // behind that blocks it.
    session.SetSessionType(stLocal);
    session.SetActive(true);
    EXPECT_TRUE(session.Active());
    EXPECT_FALSE(session.DataSession()->IsRemote());
}

// With both host and address set the host is used and named, so the address "no address" is never
// tried; an unknown service and a link-local IPv6 address both end in WSAEADDRNOTAVAIL; with
// neither host nor address the name is empty and the socket error is 10039.
INSTANTIATE_TEST_SUITE_P(
    Servers, UnreachableServerTest,
    ::testing::Values(
        UnreachableCase{"host", "localhost", "127.0.0.1", "", "localhost", platform::WSAECONNREFUSED},
        UnreachableCase{"address", "", "127.0.0.1", "", "127.0.0.1", platform::WSAECONNREFUSED},
        UnreachableCase{"hostWinsOverAddress", "localhost", "no address", "", "localhost",
                        platform::WSAECONNREFUSED},
        UnreachableCase{"unresolvableHost", kUnresolvableHost, "127.0.0.1", "", kUnresolvableHost,
                        platform::WSAHOST_NOT_FOUND},
        UnreachableCase{"ipv6AddressIsNotRead", "", "fe80::1", "", "fe80::1", platform::WSAEADDRNOTAVAIL},
        UnreachableCase{"noAddressAtAll", "", "", "", "", 10039},
        UnreachableCase{"unknownService", "", "127.0.0.1", "no-such-tabula-service", "127.0.0.1",
                        platform::WSAEADDRNOTAVAIL}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.what); });

using ReachableServerTest = ProcessEngineTest;

// A server that takes the connection but closes it instead of answering
// the connect request: the connection is lost, the activation fails and
// the session stays inactive.
TEST_F(ReachableServerTest, AServerThatClosesWithoutAnAnswerFailsWith11276) {
    testing::ScriptedPeer peer;
    // The peer answers the first request by closing, so peer.Codes holds only
    // REQUEST_CONNECTPARAMS.
    peer.OnRequest = [](testing::PeerConnection& connection, int, const DecodedMessage&) {
        connection.Close();
        return true;
    };
    TTabulaSession session;
    session.SetSessionName("Reachable");
    session.SetSessionType(stRemote);
    session.SetRemoteHost("localhost");
    session.SetRemotePort(peer.Port());
    try {
        session.SetActive(true);
        FAIL() << "activation succeeded";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.Message(), "TABULA Engine Error # 11276 The connection to the database server at "
                               "'localhost' has been lost");
        // The socket itself connected, so the lost connection carries no socket error.
        EXPECT_EQ(e.SocketError, 0);
    }
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(peer.Codes(), std::vector<std::uint16_t>{REQUEST_CONNECTPARAMS});
}

using DefaultSessionFallbackTest = ProcessEngineTest;

// The installation settings configure the default session in this order and
// fall back to the local files when the server cannot be reached.
TEST_F(DefaultSessionFallbackTest, AFailedRemoteOpenLetsTheDefaultSessionTurnLocal) {
    // Settings are applied in the same order as the installation settings; the password has a
    // trailing space.
    SilentLoopbackPort port;
    TTabulaSession& session = Session();
    session.SetRemotePort(port.Port());
    session.SetSessionType(stRemote);
    session.SetRemoteTimeout(3600);
    session.SetRemoteUser("wizusr");
    session.SetRemotePassword("marlowe ");
    session.SetRemotePing(true);
    session.SetRemoteHost("localhost");
    EXPECT_THROW(session.SetActive(true), ETabulaEngineError);
    EXPECT_FALSE(session.Active());
    // The failed activation leaves the password, trailing space included, and the timeout as they
    // were.
    EXPECT_EQ(session.RemotePassword(), "marlowe ");
    EXPECT_EQ(session.RemoteTimeout(), 3600);

    session.SetSessionType(stLocal);
    session.SetActive(true);
    EXPECT_TRUE(session.Active());
}

// The named session depends on the default one: with the default pointed at the silent port,
// activating the named session throws and neither becomes active.
TEST_F(DefaultSessionFallbackTest, ARemoteNamedSessionFailsWhenTheDefaultSessionCannotOpen) {
    SilentLoopbackPort port;
    Session().SetSessionType(stRemote);
    Session().SetRemotePort(port.Port());
    TTabulaSession local;
    local.SetSessionName("Local");
    EXPECT_THROW(local.SetActive(true), ETabulaEngineError);
    EXPECT_FALSE(local.Active());
    EXPECT_FALSE(Session().Active());
}

}  // namespace
}  // namespace db
