// The remote session against a scripted in-process server: activation,
// login, time limits, hostile replies, reconnection, call-backs, error
// replies and pinging.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "db/client/remote_link.h"
#include "db/client/remote_query.h"
#include "db/client/tabula_engine.h"
#include "db/remote/request_codes.h"
#include "platform/thread_identity.h"
#include "scripted_peer.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::PeerConnection;
using testing::ProcessEngineTest;
using testing::ScriptedPeer;
using testing::Params;

// Builds link settings aimed at the scripted peer's port. The user and password are the ones the
// login cases show the peer accepting. The host is left at its default unless a test sets it.
RemoteSettings SettingsFor(const ScriptedPeer& peer) {
    RemoteSettings remote;
    remote.Port = peer.Port();
    remote.User = "wizusr";
    remote.Password = "marlowe";
    return remote;
}

// Each link gets default session settings and the digest of a fixed signature text. The
// foreignSignature case overwrites the start of a reply with the digest of another text and
// expects the link to drop it, so replies are checked against this digest. The 3-second reply
// limit stops a stuck exchange from hanging a test; the timeout cases lower it.
std::unique_ptr<RemoteLink> LinkTo(const RemoteSettings& remote) {
    auto link = std::make_unique<RemoteLink>(remote, SessionSettings{}, Md5("TABULA_SIG"));
    link->SetReplyTimeLimitMs(3000);
    return link;
}

// Reduces the outcome of an action to one number: the engine error code, 1 for base::EAbort, or 0
// when nothing is thrown. Any other exception propagates to the test.
std::uint16_t RaisedCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const ETabulaEngineError& e) {
        return e.EngineErrorCode;
    } catch (const base::EAbort&) {
        return 1;  // the quiet stop
    }
    return 0;
}
// Must equal the value RaisedCode returns for base::EAbort, because the cases compare against this
// constant.
constexpr std::uint16_t kQuietStop = 1;

// Configures a session the same way SettingsFor configures a link. Login cases override the
// password after this call.
void ConfigureRemote(TTabulaSession& session, const ScriptedPeer& peer, const std::string& name) {
    session.SetSessionName(name);
    session.SetSessionType(stRemote);
    session.SetRemotePort(peer.Port());
    session.SetRemoteUser("wizusr");
    session.SetRemotePassword("marlowe");
}

// Sends one request with a text parameter and gives back the reply's first
// 4-byte parameter.
std::uint32_t OpenDatabase(RemoteLink& link, const std::string& name) {
    // The parameters are written in order: the name text, then a boolean. AnswerOpen replies with
    // a 4-byte handle followed by a byte, and only the handle is read back.
    RemoteRequest request(link, REQUEST_OPENDATADIR);
    request.Params().AddText(name);
    request.Params().AddBool(true);
    // Exchange sends the request and waits for the final reply. Per the error and reconnect cases,
    // it throws on an error reply, a broken reply or a lost link.
    return request.Exchange().U32();
}

// Answers only open requests, with status 0, the handle and a trailing byte. For every other code
// it returns false, so the peer's own script handles connect, login, session parameters and the
// rest.
bool AnswerOpen(PeerConnection& connection, const DecodedMessage& request, std::uint32_t handle = 99) {
    if (request.Header.Code != REQUEST_OPENDATADIR) return false;
    connection.Reply(0, Params([&](ParamWriter& w) {
                         w.AddU32(handle);
                         w.AddU8(1);
                     }));
    return true;
}

// ---------------------------------------------------------------------------

struct ActivationCase {
    // Whether the session asks for an enciphered link.
    bool encryption;
    // Compression level configured on the session; 0 means no compression.
    std::uint8_t compression;
};

// ProcessEngineTest supplies the process-wide engine that TTabulaSession uses.
class RemoteActivationTest : public ProcessEngineTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(RemoteActivationTest, ConnectsLogsInSendsParametersAndLogsOut) {
    const ActivationCase c = GetParam();
    ScriptedPeer peer;
    // Only open requests are scripted; activation itself runs against the peer's built-in answers.
    peer.OnRequest = [](PeerConnection& connection, int, const DecodedMessage& request) {
        return AnswerOpen(connection, request);
    };
    {
        // The session lives in an inner scope so it is destroyed before the peer.
        TTabulaSession session;
        ConfigureRemote(session, peer, "Remote");
        session.SetRemoteEncryption(c.encryption);
        session.SetRemoteCompression(c.compression);
        session.SetLockWaitTime(250);
        session.SetLockProtocol(LockProtocol::lpOptimistic);
        // Activation connects, logs in and sends the session parameters, all before returning.
        session.SetActive(true);
        ASSERT_TRUE(session.Active());
        RemoteLink* link = session.DataSession()->Link();
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->LoggedIn());
        // These values come from the peer's connect and login replies; ValidConnectReply below
        // writes the same 42600 and 3.
        EXPECT_EQ(link->SessionId(), 4711u);
        EXPECT_EQ(link->ServerVersion(), 42600);
        EXPECT_EQ(link->ServerBuild(), 3u);
        // Activation issues exactly these three requests, in this order, and nothing else.
        EXPECT_EQ(peer.Codes(), (std::vector<std::uint16_t>{REQUEST_CONNECTPARAMS, REQUEST_LOGIN,
                                                            REQUEST_SESSIONPARAMS}));

        // Requests() returns the recorded requests with their decoded payloads, in arrival order.
        const auto requests = peer.Requests();
        // Connect payload layout: a 64-bit version, the encryption flag, the client identification
        // text, and the calling thread's id.
        ParamReader connect(requests[0].payload);
        EXPECT_EQ(connect.I64(), 42600);
        EXPECT_EQ(connect.Bool(), c.encryption);
        EXPECT_EQ(connect.Text(), ClientIdentification(platform::HostName(), platform::CurrentProcessId()));
        EXPECT_EQ(connect.U32(), platform::CurrentThreadId());

        // The session parameters are read field by field in the order the link writes them. The
        // 250 is the lock wait time set above. For the compression marker, level 6 expects 1 +
        // 6×10 = 61, level 9 expects 91, and no compression expects 0.
        ParamReader params(requests[2].payload);
        EXPECT_FALSE(params.Bool());
        EXPECT_FALSE(params.Bool());
        EXPECT_EQ(params.U8(), 15);
        EXPECT_EQ(params.U16(), 250);
        EXPECT_EQ(params.U8(), 1);
        EXPECT_EQ(params.U16(), 20);
        // 38 payload bytes: level 1 when compressing, with the marker of the configured level.
        EXPECT_EQ(requests[2].compression, c.compression == 0 ? 0 : 1 + c.compression * 10);

        // A change of a session parameter while logged in is sent again; others are not.
        session.SetProgressSteps(50);
        // These two changes together raise the count from 1 to 2, so exactly one of them causes a
        // resend.
        session.SetRemoteTimeout(600);
        EXPECT_EQ(peer.Count(REQUEST_SESSIONPARAMS), 2);

        // A large request goes at the configured level.
        EXPECT_EQ(OpenDatabase(*link, std::string(2000, 'G')), 99u);
        // A 2000-byte request carries the configured level itself, not the marker used for the
        // small parameter message.
        EXPECT_EQ(peer.Requests().back().compression, c.compression);
        // The peer decodes the text back intact, so compression and encryption round-trip.
        EXPECT_EQ(ParamReader(peer.Requests().back().payload).Text(), std::string(2000, 'G'));

        // Deactivation sends a logout that gets no reply.
        session.SetActive(false);
        // WaitFor is needed because the logout may reach the peer only after SetActive returns.
        EXPECT_TRUE(peer.WaitFor([&] { return peer.Count(REQUEST_LOGOUT) == 1; }));
    }
}

// Four combinations are run: plain and enciphered without compression, plain at level 6, and
// enciphered at level 9. The name lambda turns them into names such as EncryptedLevel9.
INSTANTIATE_TEST_SUITE_P(Modes, RemoteActivationTest,
                         ::testing::Values(ActivationCase{false, 0}, ActivationCase{true, 0},
                                           ActivationCase{false, 6}, ActivationCase{true, 9}),
                         [](const ::testing::TestParamInfo<ActivationCase>& info) {
                             return std::string(info.param.encryption ? "Encrypted" : "Plain") + "Level" +
                                    std::to_string(info.param.compression);
                         });

// The engine's cipher and compression hooks take the place of Blowfish and
// zlib for every message of its sessions.
TEST_F(ProcessEngineTest, TheEnginesHooksReplaceCipherAndCompressor) {
    // The counters are read only after the session is gone and the hooks are cleared.
    std::atomic<int> blocks{0}, resets{0}, compressions{0};
    // Peer and engine share one toy scheme: XOR with the first eight state bytes as the cipher,
    // and byte reversal as the compressor.
    MessageHooks hooks;
    // The cipher state is simply a copy of the key.
    hooks.OnCryptoInit = [](const std::uint8_t* key, std::size_t n, Bytes& state) { state.assign(key, key + n); };
    hooks.OnEncryptBlock = [](Bytes& state, std::uint8_t* block) {
        for (int i = 0; i < 8; ++i) block[i] ^= state[i];
    };
    // XOR undoes itself, so decryption reuses the encryption function.
    hooks.OnDecryptBlock = hooks.OnEncryptBlock;
    hooks.OnCryptoReset = [](Bytes&) {};
    // Reversal ignores the level and always succeeds; applying it twice restores the input, so
    // compression and decompression pair up.
    hooks.OnCompress = [](const std::uint8_t* in, std::size_t n, int, Bytes& out) {
        out.assign(in, in + n);
        std::reverse(out.begin(), out.end());
        return true;
    };
    hooks.OnDecompress = [](const std::uint8_t* in, std::size_t n, Bytes& out) {
        out.assign(in, in + n);
        std::reverse(out.begin(), out.end());
        return true;
    };
    ScriptedPeer peer;
    // The peer receives the same hooks, so both ends agree on the bytes.
    peer.Hooks = hooks;
    TTabulaEngine& engine = Engine();
    // The engine's hooks are swapped only while the engine is inactive.
    engine.SetActive(false);
    // Each engine hook forwards to the local hooks and bumps a counter. These lambdas capture
    // locals by reference, so they are cleared before the test returns.
    engine.OnCryptoInit = [&](TTabulaEngine&, const std::uint8_t* key, std::size_t n, Bytes& state) {
        hooks.OnCryptoInit(key, n, state);
    };
    engine.OnEncryptBlock = [&](TTabulaEngine&, Bytes& state, std::uint8_t* block) {
        ++blocks;
        hooks.OnEncryptBlock(state, block);
    };
    engine.OnDecryptBlock = [&](TTabulaEngine&, Bytes& state, std::uint8_t* block) {
        ++blocks;
        hooks.OnDecryptBlock(state, block);
    };
    // Resets are only counted; the state stays as the key left it.
    engine.OnCryptoReset = [&](TTabulaEngine&, Bytes&) { ++resets; };
    // Only compressions are counted; decompression is not, so the compression bound below covers
    // outgoing messages only.
    engine.OnCompress = [&](TTabulaEngine&, const std::uint8_t* in, std::size_t n, int level, Bytes& out) {
        ++compressions;
        hooks.OnCompress(in, n, level, out);
    };
    engine.OnDecompress = [&](TTabulaEngine&, const std::uint8_t* in, std::size_t n, Bytes& out) {
        hooks.OnDecompress(in, n, out);
    };
    {
        // A session with both encryption and compression on routes every message through the
        // hooks.
        TTabulaSession session;
        ConfigureRemote(session, peer, "Hooked");
        session.SetRemoteEncryption(true);
        session.SetRemoteCompression(9);
        session.SetActive(true);
        EXPECT_TRUE(session.DataSession()->Link()->LoggedIn());
        session.SetActive(false);
    }
    // Deactivate again before clearing, for the same reason the hooks were installed while
    // inactive.
    engine.SetActive(false);
    engine.OnCryptoInit = nullptr;
    engine.OnEncryptBlock = engine.OnDecryptBlock = nullptr;
    engine.OnCryptoReset = nullptr;
    engine.OnCompress = nullptr;
    engine.OnDecompress = nullptr;
    // At least one 8-byte block passed through the engine's cipher hook.
    EXPECT_GT(blocks, 0);
    EXPECT_GE(resets, 3);        // login, its reply, the session parameters and their reply at least
    EXPECT_GE(compressions, 2);  // the connect request and the session parameters
    // The logout needs no answer: it arrives when it arrives.
    EXPECT_TRUE(peer.WaitFor([&] { return peer.Count(REQUEST_LOGOUT) == 1; }));
    // The hooked link still issues the standard request sequence, ending with the logout.
    EXPECT_EQ(peer.Codes(), (std::vector<std::uint16_t>{REQUEST_CONNECTPARAMS, REQUEST_LOGIN, REQUEST_SESSIONPARAMS,
                                                        REQUEST_LOGOUT}));
}

// ---------------------------------------------------------------------------
// Hostile replies to the connect request

Bytes ValidConnectReply() {
    // A well-formed connect reply with status 0, built with default codec settings. The hostile
    // cases start from copies of it.
    return BuildMessage(0, Params([](ParamWriter& w) {
                            w.AddU32(1);
                            w.AddI64(42600);
                            w.AddU32(3);
                            w.AddText(kServerIdentification);
                        }),
                        CodecSettings{}, nullptr)
        .Message;
}

// Overwrites four little-endian bytes at the given offset of a copy of the message; offset + 4
// must lie within the message.
Bytes WithHeader(Bytes message, std::size_t offset, std::uint32_t value) {
    base::PutLE<std::uint32_t>(message.data() + offset, value);
    return message;
}

struct HostileCase {
    // Case name, used as the gtest name suffix.
    const char* what;
    // Produces the raw bytes the peer sends in reply to the connect request.
    std::function<Bytes()> reply;
    // Whether the peer closes the connection after sending.
    bool closeAfter;
    // Error code Connect must raise.
    std::uint16_t code;
};

class HostileReplyTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileReplyTest, GivesConnectionLostOrUncompressErrorAndNeverHangs) {
    const HostileCase& c = GetParam();
    ScriptedPeer peer;
    // The connect request gets the hostile bytes instead of a reply.
    peer.OnRequest = [&](PeerConnection& connection, int, const DecodedMessage&) {
        connection.SendRaw(c.reply());
        if (c.closeAfter) connection.Close();
        return true;
    };
    auto link = LinkTo(SettingsFor(peer));
    // Elapsed time is measured because the reply limit is 3 seconds.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RaisedCode([&] { link->Connect(); }), c.code);
    // Finishing under 2 seconds proves the link rejected the bytes on their own merits rather than
    // waiting out the 3-second limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // Only comm-lost outcomes must leave the link disconnected; the uncompress cases do not check
    // the connection.
    if (c.code == TABULA_REMOTECOMMLOST) {
        EXPECT_FALSE(link->Connected());
    }
}

// Header fields are corrupted by offset: the word at 16 in the total-length cases (set to
// 0x7FFFFFF8, 49 and 24) and the word at 23 in payloadLongerThanMessage. All of these must end in
// a lost connection.
INSTANTIATE_TEST_SUITE_P(
    Replies, HostileReplyTest,
    ::testing::Values(
        HostileCase{"short", [] { return Bytes(10, 0x55); }, true, TABULA_REMOTECOMMLOST},
        HostileCase{"foreignSignature",
                    [] {
                        // Starts from a valid reply so that only the leading bytes differ.
                        Bytes m = ValidConnectReply();
                        const Digest other = Md5("OTHER_SIG");
                        // The digest of the other text replaces the first bytes of the message.
                        std::copy(other.begin(), other.end(), m.begin());
                        return m;
                    },
                    false, TABULA_REMOTECOMMLOST},
        // The peer stays connected: the length alone must end it, without a wait or a buffer of that size.
        HostileCase{"hugeTotal", [] { return WithHeader(ValidConnectReply(), 16, 0x7FFFFFF8u); }, false,
                    TABULA_REMOTECOMMLOST},
        HostileCase{"totalNotWholeBlocks", [] { return WithHeader(ValidConnectReply(), 16, 49); }, false,
                    TABULA_REMOTECOMMLOST},
        HostileCase{"totalBelowHeader", [] { return WithHeader(ValidConnectReply(), 16, 24); }, false,
                    TABULA_REMOTECOMMLOST},
        HostileCase{"payloadLongerThanMessage", [] { return WithHeader(ValidConnectReply(), 23, 1000); }, false,
                    TABULA_REMOTECOMMLOST},
        HostileCase{"stopsHalfway",
                    [] {
                        Bytes m = ValidConnectReply();
                        // Half the message is sent and the peer then closes, so the link meets end
                        // of stream in the middle of a message.
                        m.resize(m.size() / 2);
                        return m;
                    },
                    true, TABULA_REMOTECOMMLOST},
        HostileCase{"garbageAfterHeader",
                    [] {
                        Bytes m = ValidConnectReply();
                        // Every byte from offset 27 onward is overwritten while the header stays
                        // intact. Framing passes, and decoding the payload fails with
                        // TABULA_UNCOMPRESS rather than a lost link.
                        std::fill(m.begin() + 27, m.end(), 0xEE);
                        return m;
                    },
                    false, TABULA_UNCOMPRESS},
        HostileCase{"wrongWidth",
                    [] {
                        // The message is well-formed, but its only parameter is 2 bytes wide where
                        // the connect reply is read as wider parameters. The parameter reader
                        // refuses it.
                        return BuildMessage(0, Params([](ParamWriter& w) { w.AddU16(1); }), CodecSettings{},
                                            nullptr)
                            .Message;
                    },
                    false, TABULA_UNCOMPRESS},
        HostileCase{"doesNotInflate",
                    [] {
                        Bytes m = ValidConnectReply();
                        // Sets the byte at offset 20 to 6 while the payload stays as built; the
                        // link must fail to decode it.
                        m[20] = 6;
                        return m;
                    },
                    false, TABULA_UNCOMPRESS}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.what); });

// A request after login that meets a broken reply reconnects once, sends
// again, and reports the loss when the second reply is broken too.
TEST(RemoteExchangeTest, ABrokenReplyIsTriedOnceMoreAfterAReconnection) {
    ScriptedPeer peer;
    // Every open request, the retry included, gets a reply cut to 20 bytes, after which the peer
    // closes the connection.
    peer.OnRequest = [](PeerConnection& connection, int, const DecodedMessage& request) {
        if (request.Header.Code != REQUEST_OPENDATADIR) return false;
        Bytes m = BuildMessage(0, Params([](ParamWriter& w) { w.AddU32(5); }), CodecSettings{}, nullptr).Message;
        m.resize(20);
        connection.SendRaw(m);
        connection.Close();
        return true;
    };
    auto link = LinkTo(SettingsFor(peer));
    link->Connect();
    link->Login();
    // Two broken replies in a row surface as TABULA_REMOTECOMMLOST.
    EXPECT_EQ(RaisedCode([&] { OpenDatabase(*link, "GLOBAL"); }), TABULA_REMOTECOMMLOST);
    // Exactly one reconnect and one resend happen before giving up.
    EXPECT_EQ(peer.Codes(), (std::vector<std::uint16_t>{REQUEST_CONNECTPARAMS, REQUEST_LOGIN, REQUEST_OPENDATADIR,
                                                        REQUEST_RECONNECT, REQUEST_OPENDATADIR}));
    // After the second failure the link is left disconnected.
    EXPECT_FALSE(link->Connected());
}

// ---------------------------------------------------------------------------
// A server that never answers

struct TimeoutCase {
    const char* what;
    int stayAnswers;   // how many times the handler asks to keep waiting; -1: no handler
    std::uint16_t code;
    // How often the OnRemoteTimeout handler must have been called.
    int handlerCalls;
};

class RemoteTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(RemoteTimeoutTest, AsksOnRemoteTimeoutOrReportsTheLoss) {
    const TimeoutCase& c = GetParam();
    ScriptedPeer peer;
    // Returning true without replying marks the request handled, so nothing is ever answered.
    peer.OnRequest = [](PeerConnection&, int, const DecodedMessage&) { return true; };  // silence
    auto link = LinkTo(SettingsFor(peer));
    // A 100 ms limit keeps each wait short.
    link->SetReplyTimeLimitMs(100);
    int calls = 0;
    if (c.stayAnswers >= 0)
        link->Events.OnRemoteTimeout = [&](bool& stay) {
            EXPECT_FALSE(stay);
            stay = calls++ < c.stayAnswers;
            return true;
        };
    EXPECT_EQ(RaisedCode([&] { link->Connect(); }), c.code);
    EXPECT_EQ(calls, c.handlerCalls);
    EXPECT_FALSE(link->Connected());
}

// The three cases are: no handler, a handler that gives up at once, and one that waits twice and
// then gives up.
INSTANTIATE_TEST_SUITE_P(Handlers, RemoteTimeoutTest,
                         ::testing::Values(TimeoutCase{"noHandler", -1, TABULA_REMOTECOMMLOST, 0},
                                           TimeoutCase{"handlerGivesUp", 0, kQuietStop, 1},
                                           TimeoutCase{"handlerWaitsTwiceThenGivesUp", 2, kQuietStop, 3}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) { return std::string(info.param.what); });

// A reply that trickles in is bounded by one limit for the whole reply.
TEST(RemoteTimeoutLimitTest, ATricklingReplyIsCutOffAtTheLimit) {
    ScriptedPeer peer;
    // The peer sends the first 24 bytes one at a time, 40 ms apart, which takes about 960 ms, and
    // never sends the rest.
    peer.OnRequest = [](PeerConnection& connection, int, const DecodedMessage&) {
        const Bytes m = ValidConnectReply();
        for (std::size_t i = 0; i < 24; ++i) {  // the rest never comes
            connection.SendRaw(Bytes{m[i]});
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return true;
    };
    auto link = LinkTo(SettingsFor(peer));
    // With a 300 ms limit over the whole reply, Connect fails after about 300 ms. A limit per read
    // would not fire until about 960 + 300 = 1260 ms, which is past the bound checked below.
    link->SetReplyTimeLimitMs(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RaisedCode([&] { link->Connect(); }), TABULA_REMOTECOMMLOST);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
}

// ---------------------------------------------------------------------------
// Logging in

struct LoginCase {
    const char* what;
    std::string password;           // in the session's properties
    std::vector<std::string> asked; // what the handler answers in turn; none: no handler
    // Error SetActive must raise, or 0 for success.
    std::uint16_t code;
    // How many login requests the peer must have received.
    int logins;
};

class RemoteLoginTest : public ProcessEngineTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(RemoteLoginTest, TriesAtMostThreeTimesAskingOnRemoteLogin) {
    const LoginCase& c = GetParam();
    ScriptedPeer peer;
    TTabulaSession session;
    ConfigureRemote(session, peer, "Login");
    session.SetRemotePassword(c.password);
    // Counts how many times the handler was asked for credentials.
    std::size_t asked = 0;
    if (!c.asked.empty())
        session.OnRemoteLogin = [&](TTabulaSession&, std::string& user, std::string& password, bool& proceed) {
            EXPECT_EQ(user, "");
            user = "wizusr";
            password = c.asked[std::min(asked++, c.asked.size() - 1)];
            proceed = true;
        };
    EXPECT_EQ(RaisedCode([&] { session.SetActive(true); }), c.code);
    // The session is active exactly when no error was raised.
    EXPECT_EQ(session.Active(), c.code == 0);
    EXPECT_EQ(peer.Count(REQUEST_LOGIN), c.logins);
    // The first login uses the stored password, and each failure after it asks the handler once.
    // rightOnSecondTry gives 2 logins and 1 ask; wrongEveryTime stops at 3 logins and 2 asks.
    EXPECT_EQ(static_cast<int>(asked), c.asked.empty() ? 0 : c.logins - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, RemoteLoginTest,
    ::testing::Values(LoginCase{"wrongWithoutHandler", "wrong", {}, TABULA_REMOTEINVLOGIN, 1},
                      LoginCase{"wrongEveryTime", "wrong", {"still wrong"}, TABULA_REMOTEINVLOGIN, 3},
                      LoginCase{"rightOnSecondTry", "wrong", {"marlowe"}, 0, 2},
                      LoginCase{"rightOnThirdTry", "wrong", {"nope", "marlowe"}, 0, 3}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.what); });

// With an empty password and no OnRemoteLogin handler, activation fails before any login request
// is sent.
TEST_F(ProcessEngineTest, MissingCredentialsWithoutHandlerFailWithoutALogin) {
    ScriptedPeer peer;
    TTabulaSession session;
    ConfigureRemote(session, peer, "NoCredentials");
    session.SetRemotePassword("");
    EXPECT_EQ(RaisedCode([&] { session.SetActive(true); }), TABULA_REMOTEINVLOGIN);
    EXPECT_EQ(peer.Count(REQUEST_LOGIN), 0);
}

// The server cannot read a credential block enciphered with another key.
TEST_F(ProcessEngineTest, AWrongEncryptionPasswordFailsTheLogin) {
    ScriptedPeer peer;
    // The peer deciphers credentials with a password that differs from the session's.
    peer.EncryptionPassword = "server secret";
    TTabulaSession session;
    ConfigureRemote(session, peer, "OtherKey");
    session.SetRemoteEncryptionPassword("client secret");
    // The mismatch surfaces as an invalid login, not as a lost connection.
    EXPECT_EQ(RaisedCode([&] { session.SetActive(true); }), TABULA_REMOTEINVLOGIN);
    EXPECT_FALSE(session.Active());
}

// ---------------------------------------------------------------------------
// Reconnection

TEST(RemoteReconnectTest, AConnectionClosedBetweenRequestsIsReopenedWithTheSessionId) {
    ScriptedPeer peer;
    // index is the connection number, starting at 0. Opens answer with handle 100 + index, so 101
    // proves the open ran on the second connection.
    peer.OnRequest = [](PeerConnection& connection, int index, const DecodedMessage& request) {
        if (AnswerOpen(connection, request, 100 + index)) return true;
        // On the first connection, the session parameters are answered and the connection is then
        // closed.
        if (request.Header.Code == REQUEST_SESSIONPARAMS && index == 0) {
            connection.Reply(0);
            connection.Close();  // the server drops the connection after answering
            return true;
        }
        return false;
    };
    auto link = LinkTo(SettingsFor(peer));
    int asked = 0;
    // The handler leaves proceed true and stopAsking false, so the reconnection goes ahead. It
    // must be asked exactly once.
    link->Events.OnRemoteReconnect = [&](bool& proceed, bool& stopAsking) {
        ++asked;
        EXPECT_TRUE(proceed);
        EXPECT_FALSE(stopAsking);
    };
    link->Connect();
    link->Login();
    link->SendSessionParams();
    // Makes sure the session-parameter exchange on the first connection is recorded before the
    // open goes out.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Count(REQUEST_SESSIONPARAMS) == 1; }));
    EXPECT_EQ(OpenDatabase(*link, "GLOBAL"), 101u);
    EXPECT_EQ(asked, 1);
    const auto requests = peer.Requests();
    // The five requests are connect, login, session parameters, reconnect and the resent open.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].code, REQUEST_RECONNECT);
    EXPECT_EQ(requests[3].connection, 1);
    // Reconnect payload layout: version, the session id from login, a flag, the client
    // identification, a 4-byte value not checked here, and a count of replies.
    ParamReader reconnect(requests[3].payload);
    EXPECT_EQ(reconnect.I64(), 42600);
    EXPECT_EQ(reconnect.U32(), 4711u);
    EXPECT_FALSE(reconnect.Bool());
    EXPECT_EQ(reconnect.Text(), ClientIdentification(platform::HostName(), platform::CurrentProcessId()));
    reconnect.U32();
    EXPECT_EQ(reconnect.U32(), 2u);  // replies received: login and session parameters
    EXPECT_EQ(requests[4].code, REQUEST_OPENDATADIR);
    EXPECT_EQ(requests[4].connection, 1);
}

// A server that no longer knows the session (it was restarted) gets a new
// one with the last login, and the interrupted request goes through.
TEST(RemoteReconnectTest, AForgottenSessionIsRenewedWithTheLastLogin) {
    ScriptedPeer peer;
    peer.OnRequest = [](PeerConnection& connection, int index, const DecodedMessage& request) {
        // A reconnect on the second connection is refused with an error reply, as if the server no
        // longer knew the session.
        if (index == 1 && request.Header.Code == REQUEST_RECONNECT) {
            connection.ReplyError(TABULA_REMOTECOMMLOST);
            return true;
        }
        return AnswerOpen(connection, request);
    };
    RemoteSettings remote = SettingsFor(peer);
    // An empty stored password means the login succeeds only through the handler's answer.
    remote.Password = "";
    auto link = LinkTo(remote);
    link->Connect();
    // The handler is set after Connect and before Login, so only the login consults it.
    link->Events.OnRemoteLogin = [](std::string& user, std::string& password, bool& proceed) {
        user = "wizusr";
        password = "marlowe";
        proceed = true;
    };
    link->Login();
    link->Events.OnRemoteLogin = nullptr;  // only the login itself may ask
    // Closing the link forces the next request to reconnect.
    link->Close();
    // The renewed login runs without a handler, so it must reuse the credentials of the last
    // successful login.
    EXPECT_EQ(OpenDatabase(*link, "GLOBAL"), 99u);
    // After the refused reconnect, the link performs a full connect, login and session-parameter
    // sequence, then resends the open.
    EXPECT_EQ(peer.Codes(), (std::vector<std::uint16_t>{REQUEST_CONNECTPARAMS, REQUEST_LOGIN, REQUEST_RECONNECT,
                                                        REQUEST_CONNECTPARAMS, REQUEST_LOGIN, REQUEST_SESSIONPARAMS,
                                                        REQUEST_OPENDATADIR}));
    EXPECT_EQ(peer.Requests()[3].connection, 2);  // on a connection of its own
}

TEST(RemoteReconnectTest, ADeclinedReconnectionStopsQuietlyAndStopAskingHolds) {
    ScriptedPeer peer;
    auto link = LinkTo(SettingsFor(peer));
    link->Connect();
    link->Login();
    int asked = 0;
    // The handler declines and asks not to be asked again.
    link->Events.OnRemoteReconnect = [&](bool& proceed, bool& stopAsking) {
        ++asked;
        proceed = false;
        stopAsking = true;
    };
    link->Close();
    // The first request asks, then stops with base::EAbort.
    EXPECT_EQ(RaisedCode([&] { OpenDatabase(*link, "GLOBAL"); }), kQuietStop);
    // The second request is also declined, this time without asking.
    EXPECT_EQ(RaisedCode([&] { OpenDatabase(*link, "GLOBAL"); }), kQuietStop);
    EXPECT_EQ(asked, 1);
    // No reconnect request ever reaches the peer.
    EXPECT_EQ(peer.Count(REQUEST_RECONNECT), 0);
}

// ---------------------------------------------------------------------------
// Error replies and call-backs

TEST(RemoteErrorReplyTest, CarriesTheEightTextsLineAndColumn) {
    ScriptedPeer peer;
    peer.OnRequest = [](PeerConnection& connection, int, const DecodedMessage& request) {
        if (request.Header.Code != REQUEST_OPENDATADIR) return false;
        connection.ReplyError(TABULA_OSENOENT,
                              {"wizusr", "GLOBAL", "WINKEL", "KLANTNUMMER", "Nummer", "gone", "proc", "evt"}, 3, 14);
        return true;
    };
    RemoteSettings remote = SettingsFor(peer);
    // The server context comes from the link's host setting, not from the reply.
    remote.Host = "localhost";
    auto link = LinkTo(remote);
    link->Connect();
    link->Login();
    try {
        OpenDatabase(*link, "GLOBAL");
        FAIL() << "no error";
    } catch (const ETabulaEngineError& e) {
        // The message is built from the error code and the third text; the other texts fill the
        // context fields in order.
        EXPECT_EQ(e.Message(), "TABULA Engine Error # 11010 Table or backup file 'WINKEL' does not exist");
        EXPECT_EQ(e.ContextServer, "localhost");
        EXPECT_EQ(e.ContextUser, "wizusr");
        EXPECT_EQ(e.ContextDatabase, "GLOBAL");
        EXPECT_EQ(e.ContextField, "KLANTNUMMER");
        EXPECT_EQ(e.ContextIndex, "Nummer");
        EXPECT_EQ(e.ContextMessage, "gone");
        EXPECT_EQ(e.ContextProcedure, "proc");
        EXPECT_EQ(e.ContextEvent, "evt");
        EXPECT_EQ(e.ContextLine, 3);
        EXPECT_EQ(e.ContextColumn, 14);
    }
    // An error reply is an answer: the connection stays and is used again.
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(peer.Count(REQUEST_RECONNECT), 0);
}

TEST(RemoteCallbackTest, AnswersProgressAndProcedureCallbacksBeforeTheFinalReply) {
    ScriptedPeer peer;
    std::vector<int> answers;
    peer.OnRequest = [&](PeerConnection& connection, int, const DecodedMessage& request) {
        if (request.Header.Code != REQUEST_OPENDATADIR) return false;
        // Reads the next request from the link and, if it is a callback response, records its
        // first byte.
        auto awaitAnswer = [&] {
            DecodedMessage response;
            if (connection.ReadRequest(response) == 1 && response.Header.Code == REQUEST_CALLBACKRESPONSE)
                answers.push_back(ParamReader(response.Payload).U8());
        };
        // The first callback has a nonzero leading word, a status text, 40 and a 4-byte value. It
        // must reach OnRemoteProcedureProgress.
        connection.Reply(TABULA_REMOTECALLBACK, Params([](ParamWriter& w) {
                             w.AddU16(7);
                             w.AddText("Bezig");
                             w.AddU16(40);
                             w.AddU32(0);
                         }));
        awaitAnswer();
        // A callback with a leading 0 carries only a percentage and must reach OnProgress.
        connection.Reply(TABULA_REMOTECALLBACK, Params([](ParamWriter& w) {
                             w.AddU16(0);
                             w.AddU16(60);
                         }));
        awaitAnswer();
        return AnswerOpen(connection, request, 7);
    };
    auto link = LinkTo(SettingsFor(peer));
    link->Connect();
    link->Login();
    std::string status;
    std::uint16_t procedurePercent = 0, progressPercent = 0;
    // Setting abort to true makes the link answer 1.
    link->Events.OnRemoteProcedureProgress = [&](const std::string& s, std::uint16_t percent, bool& abort) {
        status = s;
        procedurePercent = percent;
        abort = true;
    };
    // Returning false from OnProgress makes the link answer 0.
    link->Events.OnProgress = [&](std::uint16_t percent) {
        progressPercent = percent;
        return false;
    };
    // The final reply still arrives after both callbacks are answered.
    EXPECT_EQ(OpenDatabase(*link, "GLOBAL"), 7u);
    EXPECT_EQ(status, "Bezig");
    EXPECT_EQ(procedurePercent, 40);
    EXPECT_EQ(progressPercent, 60);
    EXPECT_EQ(answers, (std::vector<int>{1, 0}));
}

// A statement's progress questions reach the query's progress event; its
// wish to stop goes back as the answer.
TEST(RemoteCallbackTest, StatementProgressReachesTheExecutionsProgressEvent) {
    ScriptedPeer peer;
    int answer = -1;
    peer.OnRequest = [&](PeerConnection& connection, int, const DecodedMessage& request) {
        switch (request.Header.Code) {
        // Statement creation returns a server handle.
        case REQUEST_CREATESTMT:
            connection.Reply(0, Params([](ParamWriter& w) { w.AddU32(5); }));
            return true;
        case REQUEST_PREPARESTMT:
            connection.Reply(0, Params([](ParamWriter& w) {
                                 w.AddU8(2);  // not a SELECT
                                 w.AddU8(0);
                                 w.AddU8(0);
                                 w.AddU8(0);
                                 w.AddU32(0);
                                 w.AddText("WINKEL");
                             }));
            return true;
        // Execution first sends a callback with a leading 0 and 35, waits for the client's answer,
        // and only then sends the final reply (0.25 seconds, 7 rows).
        case REQUEST_EXECUTESTMT: {
            connection.Reply(TABULA_REMOTECALLBACK, Params([](ParamWriter& w) {
                                 w.AddU16(0);
                                 w.AddU16(35);
                             }));
            DecodedMessage response;
            if (connection.ReadRequest(response) == 1 && response.Header.Code == REQUEST_CALLBACKRESPONSE)
                answer = ParamReader(response.Payload).U8();
            connection.Reply(0, Params([](ParamWriter& w) {
                                 w.AddDouble(0.25);
                                 w.AddI32(7);
                             }));
            return true;
        }
        case REQUEST_FREESTMT:
            connection.Reply(0);
            return true;
        default:
            return false;
        }
    };
    auto link = LinkTo(SettingsFor(peer));
    link->Connect();
    link->Login();
    std::vector<int> percents;
    {
        // The statement lives in its own scope; leaving it sends the free request.
        TRemoteStatement statement(*link, 1);
        statement.Prepare("DELETE FROM WINKEL", false, -1);
        QueryExecuteOptions options;
        // Here a false return means stop, and the link answers 1. With the link's own OnProgress
        // above, false gave 0.
        options.OnProgress = [&](int percent) {
            percents.push_back(percent);
            return false;  // stop, please
        };
        const QueryExecuteResult result = statement.Execute(options);
        EXPECT_EQ(result.RowsAffected, 7);
        EXPECT_EQ(result.Seconds, 0.25);
        // The prepare reply's first byte marked a non-SELECT, so no cursor comes back.
        EXPECT_FALSE(result.Cursor);
    }
    EXPECT_EQ(percents, std::vector<int>{35});
    EXPECT_EQ(answer, 1);
    // The free request is not waited on, so the peer may record it late.
    EXPECT_TRUE(peer.WaitFor([&] { return peer.Count(REQUEST_FREESTMT) == 1; }));
}

// ---------------------------------------------------------------------------
// Row replies

void AddState(ParamWriter& w, std::uint32_t position) {
    // Writes the state block that row replies carry. Of five words, the first two hold the
    // position and the other three hold 3; after them come a double, a word, empty bytes, a flag
    // that is true only at position 0, and a false flag.
    for (int i = 0; i < 5; ++i) w.AddU32(i == 0 || i == 1 ? position : 3);
    w.AddDouble(0);
    w.AddU32(3);
    w.Add(nullptr, 0);
    w.AddBool(position == 0);
    w.AddBool(false);
}

// A server with one SELECT over a one-field result (a 20-character string,
// rows of 22 bytes), whose row replies the test writes.
ScriptedPeer::Script QueryServer(std::function<Bytes()> rowReply, bool fieldsOfTheTable = false) {
    // The script captures the row-reply builder and the flag by value, so it can outlive the
    // caller.
    return [rowReply, fieldsOfTheTable](PeerConnection& connection, int, const DecodedMessage& request) {
        switch (request.Header.Code) {
        case REQUEST_CREATESTMT:
            connection.Reply(0, Params([](ParamWriter& w) { w.AddU32(5); }));
            return true;
        case REQUEST_PREPARESTMT:
            // The prepare reply marks a SELECT, carries the fields-of-the-table flag in its fourth
            // byte, and includes cursor 9, the table name, the state and one field definition.
            connection.Reply(0, Params([fieldsOfTheTable](ParamWriter& w) {
                                 w.AddU8(1);
                                 w.AddU8(0);
                                 w.AddU8(0);
                                 w.AddU8(fieldsOfTheTable ? 1 : 0);
                                 w.AddU32(0);
                                 w.AddU32(9);  // cursor
                                 w.AddText("WINKEL");
                                 for (int flag : {0, 0, 1, 0}) w.AddU8(static_cast<std::uint8_t>(flag));
                                 AddState(w, 0);
                                 w.AddU8(0);
                                 TFieldDefinition field;
                                 field.SetName("KLANTNUMMER");
                                 field.SetNumber(1);
                                 field.SetType(1);
                                 field.SetDeclaredSize(20);
                                 // The physical width is derived from the field's type and
                                 // declared size; the comment above the script gives rows of 22
                                 // bytes.
                                 field.ComputePhysicalWidth();
                                 field.SetSlotOffset(0);
                                 w.AddU16(1);
                                 // The field definition goes out as raw bytes of the fixed
                                 // definition size.
                                 w.Add(field.Data(), kFieldDefinitionSize);
                             }));
            return true;
        case REQUEST_EXECUTESTMT:
            connection.Reply(0, Params([](ParamWriter& w) {
                                 w.AddDouble(0);
                                 w.AddI32(3);
                                 AddState(w, 0);
                             }));
            return true;
        case REQUEST_SETTOBEGIN:
            connection.Reply(0, Params([](ParamWriter& w) { AddState(w, 0); }));
            return true;
        case REQUEST_GETNEXTRECORD:
            // Every row request is answered with whatever the case builds.
            connection.Reply(0, rowReply());
            return true;
        case REQUEST_FREESTMT:
            connection.Reply(0);
            return true;
        default:
            return false;
        }
    };
}

// Lays out a row with a leading byte of 1 and the number at offset 1, zero-filled after it. The
// text is NUL-terminated only while number.size() < length - 1.
Bytes Row(const std::string& number, std::size_t length = 22) {
    Bytes row(length, 0);
    if (length > 0) row[0] = 1;
    std::copy(number.begin(), number.end(), row.begin() + 1);
    return row;
}

// One group consists of a status word, a state block and the row bytes.
void AddGroup(ParamWriter& w, std::uint16_t status, std::uint32_t position, const Bytes& row) {
    w.AddU16(status);
    AddState(w, position);
    w.AddBytes(row);
}

struct RowReplyCase {
    const char* what;
    std::function<Bytes()> reply;
    // Rows read before the end or the failure.
    std::vector<std::string> rows;  // read before the end or the failure
    std::uint16_t end;              // TABULA_EOF, or the error raised
};

class RemoteRowReplyTest : public ::testing::TestWithParam<RowReplyCase> {};

TEST_P(RemoteRowReplyTest, ServesKeptGroupsAndRefusesRowsThatDoNotFit) {
    const RowReplyCase& c = GetParam();
    ScriptedPeer peer;
    peer.OnRequest = QueryServer(c.reply);
    auto link = LinkTo(SettingsFor(peer));
    link->Connect();
    link->Login();
    TRemoteStatement statement(*link, 1);
    statement.Prepare("SELECT KLANTNUMMER FROM WINKEL", false, -1);
    QueryExecuteResult result = statement.Execute({});
    auto& cursor = static_cast<TRemoteCursor&>(*result.Cursor);
    // A read-ahead of 10 lets a single row reply carry several groups.
    cursor.ReadAhead = 10;
    cursor.SetToBegin();
    std::vector<std::string> rows;
    std::uint16_t end = 0;
    try {
        // Reads rows until the status is nonzero.
        while ((end = cursor.GetNextRecord()) == 0)
            rows.push_back(reinterpret_cast<const char*>(cursor.Record() + 1));
    } catch (const ETabulaEngineError& e) {
        end = e.EngineErrorCode;
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(end, c.end);
    // Every case is served by exactly one row request, whether it ends or fails.
    EXPECT_EQ(peer.Count(REQUEST_GETNEXTRECORD), 1);
}

TEST(RemoteStatementTest, AResultWithTheFieldsOfItsTableUnsentIsRefused) {
    ScriptedPeer peer;
    // The result claims its table's fields but sends no further definitions; Prepare must refuse
    // this with TABULA_REMOTEINVREQUEST.
    peer.OnRequest = QueryServer([] { return Bytes{}; }, true);
    auto link = LinkTo(SettingsFor(peer));
    link->Connect();
    link->Login();
    TRemoteStatement statement(*link, 1);
    try {
        statement.Prepare("SELECT KLANTNUMMER FROM WINKEL", false, -1);
        FAIL() << "prepared";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.EngineErrorCode, TABULA_REMOTEINVREQUEST);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RemoteRowReplyTest,
    ::testing::Values(
        RowReplyCase{"threeRowsAndTheEndInOneReply",
                     [] {
                         // Three rows and the end fit in one reply, and all are served from it.
                         return Params([](ParamWriter& w) {
                             AddGroup(w, 0, 1, Row("K1"));
                             AddGroup(w, 0, 2, Row("K2"));
                             AddGroup(w, 0, 3, Row("K3"));
                             AddGroup(w, TABULA_EOF, 4, {});
                         });
                     },
                     {"K1", "K2", "K3"}, TABULA_EOF},
        RowReplyCase{"emptyResult", [] { return Params([](ParamWriter& w) { AddGroup(w, TABULA_EOF, 1, {}); }); },
                     {}, TABULA_EOF},
        RowReplyCase{"rowShorterThanItsFields",
                     [] {
                         return Params([](ParamWriter& w) {
                             // The first group is valid, yet no row is served: the whole reply is
                             // refused before any row is handed out.
                             AddGroup(w, 0, 1, Row("K1"));
                             AddGroup(w, 0, 2, Row("K2", 10));
                         });
                     },
                     {}, TABULA_UNCOMPRESS},
        RowReplyCase{"rowLongerThanItsRecord",
                     [] {
                         return Params([](ParamWriter& w) {
                             AddGroup(w, 0, 1, Row("K1"));
                             AddGroup(w, 0, 2, Row("K2", 30));
                         });
                     },
                     {}, TABULA_UNCOMPRESS},
        RowReplyCase{"noGroupAtAll", [] { return Bytes{}; }, {}, TABULA_UNCOMPRESS},
        RowReplyCase{"statusOfTheWrongWidth",
                     [] {
                         // The status is written as four bytes instead of two.
                         return Params([](ParamWriter& w) {
                             w.AddU32(0);
                             AddState(w, 1);
                             w.AddBytes(Row("K1"));
                         });
                     },
                     {}, TABULA_UNCOMPRESS}),
    [](const ::testing::TestParamInfo<RowReplyCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// Progress and tracing

TEST(RemoteProgressTest, LargeRequestsReportProgressFromZeroToTheWholeCount) {
    ScriptedPeer peer;
    peer.OnRequest = [](PeerConnection& connection, int, const DecodedMessage& request) {
        return AnswerOpen(connection, request);
    };
    RemoteSettings remote = SettingsFor(peer);
    // Tracing on means every connect, request and reply reaches OnRemoteTrace.
    remote.Trace = true;
    std::vector<TTraceKind> kinds;  // outlives the link, which traces its last disconnect
    auto link = LinkTo(remote);
    link->Events.OnRemoteTrace = [&](const TTraceRecord& record) {
        kinds.push_back(record.Kind);
        if (record.Kind == trReply) {
            EXPECT_EQ(record.ReplyStatusName, "TABULA_NONE");
            EXPECT_FALSE(record.RequestName.empty());
        }
        // The tracer throws on every call, and the exchanges must go on regardless.
        throw std::runtime_error("a tracer that fails changes nothing");
    };
    link->Connect();
    link->Login();
    std::vector<std::pair<std::uint32_t, int>> sent;
    link->Events.OnRemoteSendProgress = [&](std::uint32_t bytes, std::uint8_t percent) {
        sent.emplace_back(bytes, percent);
    };
    // A 200000-byte text is large enough to be sent in several reported pieces.
    OpenDatabase(*link, std::string(200000, 'x'));
    ASSERT_GE(sent.size(), 4u);  // start, at least two pieces in between, end
    EXPECT_EQ(sent.front(), (std::pair<std::uint32_t, int>{0, 0}));
    EXPECT_EQ(sent.back().second, 100);
    // The final byte count is the whole message length for a payload of 4 + 200000 + 4 + 1 =
    // 200009 bytes.
    EXPECT_EQ(sent.back().first, MessageLength(4 + 200000 + 4 + 1));
    // Percentages rise strictly from one report to the next.
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GT(sent[i].second, sent[i - 1].second);
    // Only the last disconnect follows: one connect, then request and reply pairs for the connect
    // parameters, the login and the open.
    EXPECT_EQ(kinds, (std::vector<TTraceKind>{trConnect, trRequest, trReply, trRequest, trReply, trRequest,
                                              trReply}));
}

// ---------------------------------------------------------------------------
// Pinging

TEST(RemotePingTest, PingsOnOneThreadAndAnIntervalChangeKeepsItOne) {
    ScriptedPeer peer;
    RemoteSettings remote = SettingsFor(peer);
    remote.Ping = true;
    auto link = LinkTo(remote);
    // A 20 ms interval produces pings quickly.
    link->SetPingIntervalMs(20);
    link->Connect();
    link->Login();
    // At least two pings arrive once the link is logged in.
    EXPECT_TRUE(peer.WaitFor([&] { return peer.Count(REQUEST_PING) >= 2; }));
    EXPECT_EQ(link->PingThreadCount(), 1);
    // Repeated interval changes replace the timer without adding threads.
    for (int interval : {25, 30, 20, 35}) {
        link->SetPingIntervalMs(interval);
        EXPECT_EQ(link->PingThreadCount(), 1);
    }
    remote.PingInterval = 45;  // the session's own interval change restarts the timer too
    link->UpdateSettings(remote, SessionSettings{});
    link->SetPingIntervalMs(20);
    const int before = peer.Count(REQUEST_PING);
    EXPECT_TRUE(peer.WaitFor([&] { return peer.Count(REQUEST_PING) >= before + 2; }));
    EXPECT_EQ(link->PingThreadCount(), 1);

    // Requests and pings take turns on the one connection.
    peer.OnRequest = [](PeerConnection& connection, int, const DecodedMessage& request) {
        return AnswerOpen(connection, request);
    };
    // Twenty opens interleaved with pings all return the scripted handle.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(OpenDatabase(*link, "GLOBAL"), 99u);

    remote.Ping = false;
    // Turning pinging off through the settings stops the ping thread.
    link->UpdateSettings(remote, SessionSettings{});
    EXPECT_EQ(link->PingThreadCount(), 0);
    EXPECT_FALSE(link->Pinging());
    link->Logout();
    EXPECT_TRUE(peer.WaitFor([&] { return peer.Count(REQUEST_LOGOUT) == 1; }));
    EXPECT_EQ(peer.Connections(), 1);  // never reconnected: no ping broke the exchange
}

}  // namespace
}  // namespace db
