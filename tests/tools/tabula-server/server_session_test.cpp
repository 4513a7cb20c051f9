// tabula-server as a separate process: the session requests as the
// protocol document writes them, refusals with their codes, reconnection,
// hostile messages that close only their own connection, and a clean stop.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/little_endian.h"
#include "server_process.h"
#include "wire_client.h"

namespace {

const char* const kUsers = "[Users]\nADMIN=secret\nGast=welkom\n";

// A logged-in client on the server.
std::unique_ptr<WireClient> LoggedIn(const ServerProcess& server, bool encrypted = false) {
    auto c = std::make_unique<WireClient>(server.Port());
    EXPECT_EQ(c->Connect(encrypted), 0);
    EXPECT_EQ(c->Login("admin", "secret"), 0);
    return c;
}

// The ten parameters of an error reply: eight texts, line and column.
std::string ErrorMessageText(const db::DecodedMessage& reply) {
    db::ParamReader r(reply.Payload);
    for (int i = 0; i < 5; ++i) r.Text();
    const std::string message = r.Text();
    r.Text();
    r.Text();
    r.I32();
    r.I32();
    EXPECT_TRUE(r.AtEnd());
    return message;
}

TEST(TabulaServer, SessionRoadAsTheDocumentWritesIt) {
    ServerProcess server("", kUsers);
    ASSERT_TRUE(server.Running());
    WireClient c(server.Port());
    ASSERT_TRUE(c.Connected());

    const auto connect = c.Request(db::REQUEST_CONNECTPARAMS, WireClient::ConnectPayload());
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->Header.Code, 0);
    db::ParamReader r(connect->Payload);
    EXPECT_NE(r.U32(), 0u);                      // session id
    EXPECT_EQ(r.I64(), 42600);                   // server version
    EXPECT_EQ(r.U32(), 3u);                      // build
    EXPECT_EQ(r.Text(), "TABULA 4.26");          // identification, 11 bytes
    EXPECT_TRUE(r.AtEnd());
    // The frame as sent: four parameters of 4, 8, 4 and 11 bytes are a
    // 43-byte payload, so 70 bytes filled to 72, plain, status 0.
    const db::Bytes& raw = c.LastRaw();
    ASSERT_EQ(raw.size(), 72u);
    const db::Digest signature = db::Md5("TABULA_SIG");
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), raw.begin()));
    EXPECT_EQ(base::GetLE<std::uint32_t>(raw.data() + 16), 72u);
    EXPECT_EQ(raw[20], 0);
    EXPECT_EQ(base::GetLE<std::uint16_t>(raw.data() + 21), 0);
    EXPECT_EQ(base::GetLE<std::uint32_t>(raw.data() + 23), 43u);
    EXPECT_EQ(base::GetLE<std::uint32_t>(raw.data() + 27), 4u);

    const auto login = c.Request(db::REQUEST_LOGIN, WireClient::CredentialPayload("ADMIN", "secret"));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->Header.Code, 0);
    EXPECT_TRUE(login->Payload.empty());

    // A ping gets no reply: the next reply is the session parameters'.
    ASSERT_TRUE(c.Send(db::REQUEST_PING));
    const auto params = c.Request(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->Header.Code, 0);
    EXPECT_TRUE(params->Payload.empty());

    // A request whose payload comes compressed is read, and the reply
    // follows the client's level.
    c.SetCompression(6);
    db::ParamWriter big;
    big.AddText(std::string(3000, 'x'));
    const auto unknown = c.Request(4242, big.Payload());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->Header.Code, 11308);
    EXPECT_EQ(db::ConfiguredLevel(unknown->Header.Compression), 6);

    ASSERT_TRUE(c.Send(db::REQUEST_LOGOUT));
    EXPECT_TRUE(c.Closed());
    EXPECT_TRUE(server.WaitForLog("logged out"));
    const std::string log = server.Log();
    EXPECT_NE(log.find("user ADMIN logged in"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "a password in the log";
    EXPECT_EQ(server.Stop(), 0);
}

TEST(TabulaServer, ConnectRefusalsCloseTheConnection) {
    ServerProcess open("MaxConnections=1", kUsers);
    ServerProcess blocked("BlockedAddresses=10.*, 127.0.0.*", kUsers);
    ServerProcess encrypted("EncryptionRequired=1", kUsers);

    const struct {
        const ServerProcess& server;
        std::int64_t version;
        bool encryption;
        std::uint16_t status;
    } cases[] = {
        {open, 30000, false, 11286},   // version 3.x
        {open, 50100, false, 11286},
        {blocked, 42600, false, 11283},
        {encrypted, 42600, false, 11277},
    };
    for (const auto& c : cases) {
        WireClient client(c.server.Port());
        const auto reply = client.Request(db::REQUEST_CONNECTPARAMS, WireClient::ConnectPayload(c.version, c.encryption));
        ASSERT_TRUE(reply) << c.status;
        EXPECT_EQ(reply->Header.Code, c.status);
        EXPECT_EQ(ErrorMessageText(*reply), "");
        EXPECT_TRUE(client.Closed()) << c.status;
    }
    WireClient withEncryption(encrypted.Port());
    EXPECT_EQ(withEncryption.Connect(true), 0);

    // One connection in all: the second gets 11282, and room returns when
    // the first logs out.
    WireClient first(open.Port());
    EXPECT_EQ(first.Connect(), 0);
    WireClient second(open.Port());
    EXPECT_EQ(second.Connect(), 11282);
    EXPECT_TRUE(second.Closed());
    ASSERT_TRUE(first.Send(db::REQUEST_LOGOUT));
    EXPECT_TRUE(first.Closed());
    WireClient third(open.Port());
    EXPECT_EQ(third.Connect(), 0);
}

TEST(TabulaServer, LoginRefusalsKeepTheConnectionOpen) {
    ServerProcess server("MaxConnectionsPerUser=1", kUsers);
    WireClient c(server.Port());
    ASSERT_EQ(c.Connect(), 0);
    EXPECT_EQ(c.Login("ADMIN", "Secret"), 11287);   // passwords keep their case
    EXPECT_EQ(c.Login("nobody", "secret"), 11287);
    // A block enciphered with another password does not read.
    EXPECT_EQ(c.Status(db::REQUEST_LOGIN, WireClient::CredentialPayload("ADMIN", "secret", "other")), 11287);
    // A block length that is not the block's, or not a multiple of 8.
    db::ParamWriter lying;
    lying.AddU32(16);
    lying.AddBytes(db::Bytes(8, 0));
    EXPECT_EQ(c.Status(db::REQUEST_LOGIN, lying.Payload()), 11287);
    db::ParamWriter odd;
    odd.AddU32(7);
    odd.AddBytes(db::Bytes(7, 0));
    EXPECT_EQ(c.Status(db::REQUEST_LOGIN, odd.Payload()), 11287);
    EXPECT_EQ(c.Login("admin", "secret"), 0);

    WireClient other(server.Port());
    ASSERT_EQ(other.Connect(), 0);
    EXPECT_EQ(other.Login("ADMIN", "secret"), 11282);  // the user's one connection is in use
    EXPECT_EQ(other.Login("gast", "welkom"), 0);

    ServerProcess closed("AcceptLogins=0", kUsers);
    WireClient refused(closed.Port());
    ASSERT_EQ(refused.Connect(), 0);
    EXPECT_EQ(refused.Login("ADMIN", "secret"), 11281);
    EXPECT_EQ(server.Log().find("secret"), std::string::npos);
    EXPECT_EQ(server.Log().find("welkom"), std::string::npos);
}

TEST(TabulaServer, EncryptedSessionAndAWrongEncryptionPassword) {
    ServerProcess server("EncryptionPassword=geheim", kUsers);
    WireClient good(server.Port(), "geheim");
    ASSERT_EQ(good.Connect(true), 0);
    ASSERT_TRUE(good.Send(db::REQUEST_LOGIN, WireClient::CredentialPayload("ADMIN", "secret", "geheim")));
    const auto login = good.Receive();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->Header.Code, 0);
    EXPECT_EQ(good.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0);

    // The server cannot read a message enciphered with another key.
    WireClient wrong(server.Port(), "quillstream");
    ASSERT_EQ(wrong.Connect(true), 0);
    ASSERT_TRUE(wrong.Send(db::REQUEST_LOGIN, WireClient::CredentialPayload("ADMIN", "secret", "quillstream")));
    const auto reply = wrong.Receive();
    EXPECT_TRUE(!reply || reply->Header.Code == 11287);
    EXPECT_EQ(good.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0);
}

TEST(TabulaServer, RequestsOutOfPlaceGet11308) {
    ServerProcess server("", kUsers);
    WireClient c(server.Port());
    // Before connecting: only a connect or reconnect is taken.
    EXPECT_EQ(c.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 11308);
    EXPECT_EQ(c.Status(db::REQUEST_LOGIN, WireClient::CredentialPayload("ADMIN", "secret")), 11308);
    ASSERT_EQ(c.Connect(), 0);
    // Before login.
    EXPECT_EQ(c.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 11308);
    EXPECT_EQ(c.Status(db::REQUEST_PING), 11308);
    EXPECT_EQ(c.Status(db::REQUEST_OPENDATADIR), 11308);
    ASSERT_EQ(c.Login("ADMIN", "secret"), 0);
    // After login: codes the server does not know, and a second connect,
    // which like every refused connect ends the connection.
    for (std::uint16_t code : {131, 1360, 9999, 65535})
        EXPECT_EQ(c.Status(code), 11308) << code;
    EXPECT_EQ(c.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0);
    EXPECT_EQ(c.Status(db::REQUEST_CONNECTPARAMS, WireClient::ConnectPayload()), 11308);
    EXPECT_TRUE(c.Closed());
}

db::Bytes Header(std::uint32_t total, std::uint32_t payloadLength, std::uint16_t code = 40, bool goodSignature = true) {
    db::Bytes m(27, 0);
    db::MessageHeader h;
    h.Signature = db::Md5(goodSignature ? "TABULA_SIG" : "OTHER_SIG");
    h.TotalLength = total;
    h.Code = code;
    h.PayloadLength = payloadLength;
    h.Write(m.data());
    return m;
}

TEST(TabulaServer, HostileMessagesCloseOnlyTheirConnection) {
    ServerProcess server("MessageTimeoutSeconds=2", kUsers);
    auto steady = LoggedIn(server);

    db::Bytes wrongWidth;  // a connect whose version is 4 bytes
    {
        db::ParamWriter w;
        w.AddU32(42600);
        w.AddBool(false);
        w.AddText("PC");
        w.AddU32(1);
        wrongWidth = db::BuildMessage(0, w.Payload(), {}, nullptr).Message;
    }
    db::Bytes lyingParam;  // a parameter that claims more than the payload holds
    {
        db::Bytes payload = {0xFF, 0xFF, 0x00, 0x00, 1, 2, 3};
        lyingParam = db::BuildMessage(0, payload, {}, nullptr).Message;
    }
    db::Bytes garbage = Header(40, 13);
    garbage.resize(40, 0xA5);
    db::Bytes badSignature = Header(32, 5, 0, false);
    badSignature.resize(32);
    db::Bytes overlong = Header(32, 6);  // payload length beyond total - 27
    overlong.resize(32);
    db::Bytes cutShort = Header(64, 30);
    cutShort.resize(40);  // and then nothing more

    const struct {
        const char* name;
        db::Bytes bytes;
    } cases[] = {
        {"10 bytes", db::Bytes(10, 0x11)},
        {"total below 27", [] { auto m = Header(24, 0); m.resize(24); return m; }()},
        {"total not a multiple of 8", [] { auto m = Header(33, 0); m.resize(33); return m; }()},
        {"total above 64 MiB", Header(64u * 1024 * 1024 + 8, 0)},
        {"payload beyond total", overlong},
        {"signature", badSignature},
        {"parameter of the wrong width", wrongWidth},
        {"parameter longer than the payload", lyingParam},
        {"garbage parameters", garbage},
        {"cut short", cutShort},
    };
    for (const auto& c : cases) {
        WireClient hostile(server.Port());
        ASSERT_TRUE(hostile.SendRaw(c.bytes)) << c.name;
        const auto reply = hostile.Receive(true);
        EXPECT_FALSE(reply && reply->Header.Code == 0) << c.name;
        EXPECT_TRUE(hostile.Closed()) << c.name;
        EXPECT_EQ(steady->Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0) << c.name;
    }
    // A logged-in session that sends a malformed request loses its connection
    // but not its session.
    auto victim = LoggedIn(server);
    db::ParamWriter params;  // LockWaitTime as 4 bytes instead of 2
    params.AddBool(false);
    params.AddBool(false);
    params.AddU8(15);
    params.AddU32(100);
    params.AddU8(0);
    params.AddU16(20);
    ASSERT_TRUE(victim->Send(db::REQUEST_SESSIONPARAMS, params.Payload()));
    EXPECT_TRUE(victim->Closed());
    WireClient back(server.Port());
    EXPECT_EQ(back.Reconnect(victim->SessionId(), false, victim->RepliesReceived()), 0);
    EXPECT_EQ(back.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0);
    // A connection that never says anything is closed after the message time.
    WireClient silent(server.Port());
    EXPECT_TRUE(silent.Closed());
    EXPECT_EQ(server.Stop(), 0);
}

TEST(TabulaServer, ReconnectTakesTheSessionBackUntilItsKeepTimeEnds) {
    ServerProcess server("SessionKeepSeconds=1", kUsers);
    std::uint32_t id = 0, received = 0;
    {
        auto c = LoggedIn(server);
        id = c->SessionId();
        received = c->RepliesReceived();
    }  // the connection drops without logout
    ASSERT_TRUE(server.WaitForLog("session kept for reconnection"));

    WireClient stranger(server.Port());
    EXPECT_EQ(stranger.Reconnect(id, false, received, "OTHERPC1"), 11276);
    EXPECT_TRUE(stranger.Closed());
    WireClient unknown(server.Port());
    EXPECT_EQ(unknown.Reconnect(id + 1, false, received), 11276);

    WireClient back(server.Port());
    ASSERT_EQ(back.Reconnect(id, false, received), 0);
    EXPECT_EQ(back.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0);  // no login needed
    back.Socket().Close();

    ASSERT_TRUE(server.WaitForLog("not reconnected in time"));
    WireClient late(server.Port());
    EXPECT_EQ(late.Reconnect(id, false, received), 11276);
}

TEST(TabulaServer, ReconnectWhileTheOldConnectionStillStandsTakesItOver) {
    ServerProcess server("", kUsers);
    auto old = LoggedIn(server);
    WireClient fresh(server.Port());
    ASSERT_EQ(fresh.Reconnect(old->SessionId(), false, old->RepliesReceived()), 0);
    EXPECT_TRUE(old->Closed());
    EXPECT_EQ(fresh.Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0);
}

TEST(TabulaServer, StopsCleanlyWithClientsConnected) {
    for (int signal : {SIGTERM, SIGINT}) {
        ServerProcess server("", kUsers);
        auto a = LoggedIn(server);
        WireClient b(server.Port());  // connected, silent
        EXPECT_EQ(server.Stop(signal), 0);
        EXPECT_TRUE(a->Closed());
        EXPECT_TRUE(b.Closed());
        EXPECT_NE(server.Log().find("stopped"), std::string::npos);
    }
}

TEST(TabulaServer, BadConfigurationEndsWithCode2) {
    ServerProcess server("Port=99999");
    EXPECT_FALSE(server.Running());
    EXPECT_EQ(server.ExitCode(), 2);
    EXPECT_NE(server.Log().find("Port=99999"), std::string::npos) << server.Log();
}

TEST(TabulaServer, APayloadThatDoesNotInflateIsAnswered15002) {
    ServerProcess server("", kUsers);
    auto c = LoggedIn(server);
    db::Bytes message(40, 0);
    db::MessageHeader h;
    h.Signature = db::Md5("TABULA_SIG");
    h.TotalLength = 40;
    h.Compression = 6;
    h.Code = db::REQUEST_SESSIONPARAMS;
    h.PayloadLength = 13;
    h.Write(message.data());
    std::fill(message.begin() + 27, message.end(), 0x5A);  // no zlib stream
    ASSERT_TRUE(c->SendRaw(message));
    const auto reply = c->Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Header.Code, 15002);
    EXPECT_EQ(c->Status(db::REQUEST_SESSIONPARAMS, WireClient::SessionParamsPayload()), 0);
}

}  // namespace
