#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/tcp_socket.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::ProcessEngineTest;

// A loopback port that is taken but where nothing listens: every connect to
// it is refused for as long as this object lives.
class SilentLoopbackPort {
public:
    SilentLoopbackPort() {
        EXPECT_EQ(socket_.Open(), 0);
        EXPECT_EQ(socket_.Bind("127.0.0.1", 0), 0);
        socket_.LocalAddress(port_);
    }
    std::int32_t Port() const { return port_; }

private:
    platform::TcpSocket socket_;
    std::uint16_t port_ = 0;
};

std::string CannotConnectTo(const std::string& server) {
    return "TABULA Engine Error # 11280 A connection to the database server at '" + server +
           "' cannot be established";
}

// A label longer than 63 characters: the resolver rejects the name without
// asking any name server.
const std::string kUnresolvableHost = std::string(64, 'x') + ".invalid";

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
    session.OnShutdown = [&](TTabulaSession&) { ++shutdowns; };

    try {
        session.SetActive(true);
        FAIL() << "activation succeeded";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.EngineErrorCode, TABULA_REMOTECONNECT);
        EXPECT_EQ(e.Message(), CannotConnectTo(c.namedServer));
        EXPECT_EQ(e.ContextServer, c.namedServer);
        EXPECT_EQ(e.SocketError, c.socketError);
    }
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(session.DataSession(), nullptr);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(session.SessionType(), stRemote);
    EXPECT_EQ(session.RemoteHost(), c.host);
    EXPECT_EQ(session.RemoteAddress(), c.address);
    EXPECT_EQ(session.RemotePort(), port.Port());
    EXPECT_EQ(session.RemoteUser(), "wizusr");

    session.SetSessionType(stLocal);
    session.SetActive(true);
    EXPECT_TRUE(session.Active());
    EXPECT_FALSE(session.DataSession()->IsRemote());
}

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

// A listening peer in its own process: it reports its port, accepts one
// connection, and reports how many bytes arrived before the client closed it.
class ListeningPeer {
public:
    ListeningPeer()
        : pipe_(popen("python3 -c \"import socket\n"
                      "s = socket.socket(); s.settimeout(20); s.bind(('127.0.0.1', 0)); s.listen(1)\n"
                      "print(s.getsockname()[1], flush=True)\n"
                      "c, _ = s.accept(); c.settimeout(20)\n"
                      "n = 0\n"
                      "while True:\n"
                      "    b = c.recv(4096)\n"
                      "    if not b: break\n"
                      "    n += len(b)\n"
                      "print(n, flush=True)\n\"",
                      "r")) {}
    ~ListeningPeer() {
        if (pipe_) pclose(pipe_);
    }
    // The next number the peer printed, or -1.
    int ReadNumber() {
        int number = -1;
        if (!pipe_ || std::fscanf(pipe_, "%d", &number) != 1) return -1;
        return number;
    }

private:
    std::FILE* pipe_;
};

using ReachableServerTest = ProcessEngineTest;

// The session protocol is not spoken yet, so a server that accepts the
// connection cannot be used either: the connection is closed without a word
// and the activation fails as for an unreachable server.
TEST_F(ReachableServerTest, AReachableServerIsGivenUpWith11280AndTheConnectionClosed) {
    ListeningPeer peer;
    const int port = peer.ReadNumber();
    ASSERT_GT(port, 0);
    TTabulaSession session;
    session.SetSessionName("Reachable");
    session.SetSessionType(stRemote);
    session.SetRemoteHost("localhost");
    session.SetRemotePort(port);
    try {
        session.SetActive(true);
        FAIL() << "activation succeeded";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.Message(), CannotConnectTo("localhost"));
        EXPECT_EQ(e.SocketError, 0);
    }
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(peer.ReadNumber(), 0);
}

using DefaultSessionFallbackTest = ProcessEngineTest;

// The installation settings configure the default session in this order and
// fall back to the local files when the server cannot be reached.
TEST_F(DefaultSessionFallbackTest, AFailedRemoteOpenLetsTheDefaultSessionTurnLocal) {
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
    EXPECT_EQ(session.RemotePassword(), "marlowe ");
    EXPECT_EQ(session.RemoteTimeout(), 3600);

    session.SetSessionType(stLocal);
    session.SetActive(true);
    EXPECT_TRUE(session.Active());
}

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
