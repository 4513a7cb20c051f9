#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "../support/wine.h"
#include "base/streams.h"
#include "platform/file_stream.h"
#include "http/net_buffer.h"
#include "http/net_exceptions.h"
#include "http/tcp_client.h"
#include "test_peers.h"

using namespace http;
using http_test::Actions;
using http_test::ScriptedServer;

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A client connected to the server that has asked for target, so that the
// server's actions for it run.
struct Connection {
    explicit Connection(const ScriptedServer& server, int readTimeout = 5000) {
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.SetReadTimeout(readTimeout);
        client.Connect();
        client.IOHandler()->Write("GET /t HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    TNetIOHandler& io() { return *client.IOHandler(); }
    TNetTCPClientCustom client;
};

ScriptedServer ServerSending(const Actions& actions) { return ScriptedServer({{"/t", actions}}); }

}  // namespace

TEST(NetBuffer, TakesFindsAndComplainsWithTheSystemTexts) {
    std::int64_t removed = 0;
    TNetBuffer buffer([&](std::int64_t n) { removed += n; });
    buffer.Append(std::vector<std::uint8_t>{'a', 'b', 'c'});
    buffer.Append("\r\nxyz", 5);
    EXPECT_EQ(buffer.IndexOf("\n"), 4);
    EXPECT_EQ(buffer.IndexOf("q"), -1);
    EXPECT_EQ(http_test::RaisedMessage<ENetException>([&] { buffer.IndexOf(""); }), "Buffer terminator must be specified.");
    EXPECT_EQ(http_test::RaisedMessage<ENetException>([&] { buffer.IndexOf("a", 8); }), "Buffer start position is invalid.");
    EXPECT_EQ(buffer.ExtractString(2), "ab");
    EXPECT_EQ(http_test::RaisedMessage<ENetNotEnoughDataInBuffer>([&] { buffer.ExtractString(9); }),
              "Not enough data in buffer. (9/6)");
    EXPECT_EQ(buffer.ExtractString(), "c\r\nxyz");
    EXPECT_EQ(removed, 8);
    // Consumed bytes past the reserve are compacted away; what is held stays intact.
    std::vector<std::uint8_t> big(10000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251);
    buffer.Append(std::move(big));
    buffer.Remove(5000);
    EXPECT_EQ(buffer.Size(), 5000);
    EXPECT_EQ(buffer.Data()[0], static_cast<std::uint8_t>(5000 % 251));
    buffer.Append("!", 1);
    EXPECT_EQ(buffer.Data()[5000], '!');
}

TEST(Transport, LineEndsAndReadingAfterThePeerClosed) {
    ScriptedServer server = ServerSending(Actions().Send("one\r\ntwo\nthr\ree\n\r\nlast").Close());
    Connection c(server);
    EXPECT_EQ(c.io().ReadLn(), "one");
    EXPECT_EQ(c.io().ReadLn(), "two");
    EXPECT_EQ(c.io().ReadLn(), "thr\ree");
    EXPECT_EQ(c.io().ReadLn(), "");
    std::vector<std::uint8_t> rest;
    c.io().ReadBytes(rest, 4);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "last");
    EXPECT_EQ(http_test::RaisedMessage<ENetConnClosedGracefully>([&] { c.io().ReadLn(); }), "Connection Closed Gracefully.");
}

TEST(Transport, MaxLineLength) {
    const std::string longest(16384, 'x');
    ScriptedServer server({{"/t", Actions().Send(longest + "\n" + longest + "y\n").Send(std::string(20000, 'z')).Sleep(5)}});
    Connection c(server, 3000);
    EXPECT_EQ(c.io().ReadLn(), longest);
    EXPECT_EQ(http_test::RaisedMessage<ENetReadLnMaxLineLengthExceeded>([&] { c.io().ReadLn(); }), "Max line length exceeded.");
    c.io().InputBuffer().Remove(16386);
    // More than the limit buffered without a line end fails before the read time-out.
    const auto start = Clock::now();
    EXPECT_EQ(http_test::RaisedMessage<ENetReadLnMaxLineLengthExceeded>([&] { c.io().ReadLn(); }), "Max line length exceeded.");
    EXPECT_LT(MillisecondsSince(start), 2500);
}

TEST(Transport, ReadTimeoutIsTheLongestSilence) {
    {
        ScriptedServer server = ServerSending(Actions().Send("HTTP/1.1 2").Sleep(3));
        Connection c(server, 400);
        const auto start = Clock::now();
        EXPECT_EQ(http_test::RaisedMessage<ENetReadTimeout>([&] { c.io().ReadLn(); }), "Read Timeout");
        EXPECT_GE(MillisecondsSince(start), 380);
        EXPECT_LT(MillisecondsSince(start), 2500);
    }
    {
        // A byte every 250 ms never meets a 600 ms time-out, though the line takes longer.
        ScriptedServer server = ServerSending(Actions().Drip("abcd\n", 0.25));
        Connection c(server, 600);
        EXPECT_EQ(c.io().ReadLn(), "abcd");
    }
}

TEST(Transport, CountedReadReservesTheFileAndCutsItToWhatArrived) {
    http_test::TempDir dir;
    const std::string name = dir.File("body.bin");
    std::string body;
    for (int i = 0; i < 100000; ++i) body += static_cast<char>('a' + i % 26);
    {
        ScriptedServer server = ServerSending(Actions().Send(body).Close());
        Connection c(server);
        platform::TFileStream file(name, platform::FileMode::Create);
        std::uintmax_t sizeAtBegin = 0;
        c.client.OnWorkBegin = [&](TNetComponent*, TWorkMode, std::int64_t max) {
            EXPECT_EQ(max, 100000);
            sizeAtBegin = std::filesystem::file_size(name);
        };
        c.io().ReadStream(file, 100000);
        EXPECT_EQ(sizeAtBegin, 100000u);
        EXPECT_EQ(file.Size(), 100000);
    }
    {
        // A peer that closes after 60000 of 100000 bytes: the read fails and
        // the file holds exactly the bytes that arrived.
        ScriptedServer server = ServerSending(Actions().Send(body.substr(0, 60000)).Close());
        Connection c(server);
        {
            platform::TFileStream file(name, platform::FileMode::Create);
            EXPECT_EQ(http_test::RaisedMessage<ENetConnClosedGracefully>([&] { c.io().ReadStream(file, 100000); }),
                      "Connection Closed Gracefully.");
        }
        EXPECT_EQ(std::filesystem::file_size(name), 60000u);
        base::TMemoryStream check;
        platform::LoadFromFile(check, name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(check.Memory()), 60000), body.substr(0, 60000));
    }
}

TEST(Transport, UntilCloseReadTakesEverything) {
    ScriptedServer server = ServerSending(Actions().Send("head\n").Sleep(0.1).Generate(300000).Close());
    Connection c(server);
    EXPECT_EQ(c.io().ReadLn(), "head");
    base::TStringStream body;
    std::int64_t announced = -1;
    c.client.OnWorkBegin = [&](TNetComponent*, TWorkMode, std::int64_t max) { announced = max; };
    c.io().ReadStream(body, -1, true);
    EXPECT_EQ(body.Size(), 300000);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(static_cast<unsigned char>(body.DataString()[299999]), 299999 % 256);
}

TEST(Transport, PeerResetIsASocketError) {
    SKIP_WHERE_WINE_DIFFERS("its recv reports a connection reset by the peer as a graceful close");
    ScriptedServer server = ServerSending(Actions().Sleep(0.2).Reset());
    Connection c(server);
    try {
        c.io().ReadLn();
        ADD_FAILURE() << "nothing raised";
    } catch (const ENetSocketError& e) {
        EXPECT_EQ(e.LastError, 10054);
        EXPECT_EQ(e.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
}

TEST(Transport, ConnectFailures) {
    struct Case {
        std::string host;
        std::uint16_t port;
        int connectTimeout;
        std::string message;
        long long minMs, maxMs;
    };
    http_test::UnansweringListener silent;
    const Case cases[] = {
        {"127.0.0.1", silent.Port(), 500, "Connect timed out.", 450, 3000},
        {"127.0.0.1", http_test::FreePort(), 10000, "Socket Error # 10061\r\nConnection refused.", 0, 1000},
        {"127.0.0.1", http_test::FreePort(), 0, "Socket Error # 10061\r\nConnection refused.", 0, 1000},
        {"no-such-host.invalid", 80, 10000, "Socket Error # 11001\r\nHost not found.", 0, 10000},
    };
    for (const auto& c : cases) {
        TNetTCPClientCustom client;
        client.Host = c.host;
        client.Port = c.port;
        client.SetConnectTimeout(c.connectTimeout);
        const auto start = Clock::now();
        EXPECT_EQ(http_test::RaisedMessage<ENetException>([&] { client.Connect(); }), c.message) << c.host;
        const auto elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, c.minMs) << c.message;
        EXPECT_LE(elapsed, c.maxMs) << c.message;
        EXPECT_FALSE(client.Connected());
    }
}

TEST(Transport, LocalhostIsNotLookedUpAndStatusEventsTellTheSteps) {
    ScriptedServer server = ServerSending(Actions().Send("x\n"));
    for (const char* host : {"LocalHost", "127.0.0.1"}) {
        std::vector<std::string> statuses;
        TNetTCPClientCustom client;
        client.OnStatus = [&](TNetComponent*, TNetStatus, const std::string& text) { statuses.push_back(text); };
        client.Host = host;
        client.Port = server.Port();
        client.Connect();
        client.Disconnect();
        std::vector<std::string> expected;
        if (std::string(host) == "LocalHost") expected.push_back("Resolving hostname LocalHost.");
        for (const char* s : {"Connecting to 127.0.0.1.", "Connected.", "Disconnecting.", "Disconnected."})
            expected.push_back(s);
        EXPECT_EQ(statuses, expected) << host;
    }
}

TEST(Transport, AlreadyConnectedAndNotConnected) {
    ScriptedServer server = ServerSending(Actions().Send("x\n"));
    Connection c(server);
    EXPECT_EQ(http_test::RaisedMessage<ENetAlreadyConnected>([&] { c.client.Connect(); }), "Already connected.");
    c.client.Disconnect();
    EXPECT_EQ(http_test::RaisedMessage<ENetException>([&] { c.io().Write("more"); }), "Connection Closed Gracefully.");
}
