/*
 * Tests the settings of a session. It checks the defaults of a fresh session and how timeouts and
 * limits are clamped or ignored. It also checks which settings are refused while the session is
 * active, and how settings reach the engine-level data session, both at activation and afterwards.
 * The fixture gives its session a name so that it can be activated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/client/client_messages.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::ProcessEngineTest;
using testing::RaisedMessage;

class SessionSettingsTest : public ProcessEngineTest {
protected:
    SessionSettingsTest() { session.SetSessionName("Settings"); }
    TTabulaSession session;
};

TEST_F(SessionSettingsTest, DefaultsOfANewSession) {
    TTabulaSession fresh;
    EXPECT_EQ(fresh.SessionName(), "");
    EXPECT_FALSE(fresh.AutoSessionName());
    EXPECT_TRUE(fresh.KeepConnections);
    EXPECT_EQ(fresh.PrivateDir(), "");
    EXPECT_EQ(fresh.LockRetryCount(), 15);
    EXPECT_EQ(fresh.LockWaitTime(), 100);
    EXPECT_EQ(fresh.LockProtocol(), LockProtocol::lpPessimistic);
    EXPECT_EQ(fresh.ProgressSteps(), 20);
    EXPECT_EQ(fresh.SessionType(), stLocal);
    EXPECT_FALSE(fresh.RemoteEncryption());
    EXPECT_EQ(fresh.RemoteEncryptionPassword(), "quillstream");
    EXPECT_EQ(fresh.RemoteCompression(), 0);
    EXPECT_EQ(fresh.RemoteHost(), "");
    EXPECT_EQ(fresh.RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(fresh.RemotePort(), 12005);
    EXPECT_EQ(fresh.RemoteService(), "");
    EXPECT_EQ(fresh.RemoteTimeout(), 300);
    EXPECT_FALSE(fresh.RemotePing());
    EXPECT_EQ(fresh.RemotePingInterval(), 60);
}

TEST_F(SessionSettingsTest, TimeoutsAreClampedAndTooManyProgressStepsIgnored) {
    struct Case {
        std::uint16_t given, stored;
    };
    // A timeout below 60 is raised to 60 (10 and 59 become 60), and larger values are kept.
    for (const Case c : {Case{10, 60}, Case{59, 60}, Case{60, 60}, Case{3600, 3600}}) {
        session.SetRemoteTimeout(c.given);
        EXPECT_EQ(session.RemoteTimeout(), c.stored) << "RemoteTimeout " << c.given;
    }
    // A ping interval below 30 is raised to 30.
    for (const Case c : {Case{5, 30}, Case{30, 30}, Case{45, 45}}) {
        session.SetRemotePingInterval(c.given);
        EXPECT_EQ(session.RemotePingInterval(), c.stored) << "RemotePingInterval " << c.given;
    }
    session.SetProgressSteps(50);
    // A step count above 100 is ignored, so 150 leaves 50 in place, while 100 itself is accepted.
    session.SetProgressSteps(150);
    EXPECT_EQ(session.ProgressSteps(), 50);
    session.SetProgressSteps(100);
    EXPECT_EQ(session.ProgressSteps(), 100);
    session.SetRemoteCompression(12);
    // Compression above 9 is stored as 9.
    EXPECT_EQ(session.RemoteCompression(), 9);
}

TEST_F(SessionSettingsTest, ServerAndCredentialSettingsAreRefusedWhileActive) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"SessionType", [&] { session.SetSessionType(stRemote); }},
        {"SessionName", [&] { session.SetSessionName("Other"); }},
        {"AutoSessionName", [&] { session.SetAutoSessionName(true); }},
        {"RemoteHost", [&] { session.SetRemoteHost("dbhost"); }},
        {"RemoteAddress", [&] { session.SetRemoteAddress("127.0.0.2"); }},
        {"RemotePort", [&] { session.SetRemotePort(1); }},
        {"RemoteService", [&] { session.SetRemoteService("tabula"); }},
        {"RemoteUser", [&] { session.SetRemoteUser("wizusr"); }},
        {"RemotePassword", [&] { session.SetRemotePassword("marlowe "); }},
        {"RemoteEncryption", [&] { session.SetRemoteEncryption(true); }},
        {"RemoteEncryptionPassword", [&] { session.SetRemoteEncryptionPassword("other"); }},
    };
    session.SetActive(true);
    // Each change raises the active-session message, and the checks below show the values
    // unchanged.
    for (const auto& [name, change] : changes)
        EXPECT_EQ(RaisedMessage(change), messages::kActiveSession) << name;
    EXPECT_EQ(session.SessionType(), stLocal);
    EXPECT_EQ(session.SessionName(), "Settings");
    EXPECT_EQ(session.RemoteAddress(), "127.0.0.1");
    EXPECT_FALSE(session.AutoSessionName());

    // Re-assigning the current values to an active session is harmless.
    EXPECT_EQ(RaisedMessage([&] {
                  session.SetSessionType(stLocal);
                  session.SetSessionName("Settings");
                  session.SetRemoteAddress("127.0.0.1");
                  session.SetRemotePort(12005);
                  session.SetRemoteEncryptionPassword("quillstream");
              }),
              "(nothing raised)");
}

TEST_F(SessionSettingsTest, OtherSettingsArePassedOnAtOnceWhileActive) {
    session.SetActive(true);
    session.SetRemoteTimeout(3600);
    session.SetRemotePing(true);
    session.SetRemotePingInterval(90);
    session.SetRemoteCompression(6);
    session.SetRemoteTrace(true);
    session.SetLockRetryCount(3);
    session.SetLockWaitTime(250);
    session.SetLockProtocol(LockProtocol::lpOptimistic);
    session.SetProgressSteps(10);
    session.SetForceBufferFlush(true);
    session.SetStrictChangeDetection(true);
    session.SetPrivateDir("/tmp/private/");

    // These settings are accepted while active and show up in the data session at once.
    const TDataSession* data = session.DataSession();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Remote().Timeout, 3600);
    EXPECT_TRUE(data->Remote().Ping);
    EXPECT_EQ(data->Remote().PingInterval, 90);
    EXPECT_EQ(data->Remote().Compression, 6);
    EXPECT_TRUE(data->Remote().Trace);
    EXPECT_EQ(data->Settings().LockRetryCount, 3);
    EXPECT_EQ(data->Settings().LockWaitTime, 250);
    EXPECT_EQ(data->Settings().Protocol, LockProtocol::lpOptimistic);
    EXPECT_EQ(data->Settings().ProgressSteps, 10);
    EXPECT_TRUE(data->Settings().ForceBufferFlush);
    EXPECT_TRUE(data->Settings().StrictChangeDetection);
    EXPECT_EQ(data->Settings().PrivateDir, "/tmp/private/");
}

TEST_F(SessionSettingsTest, ActivationHandsEverySettingToTheEngineLevelSession) {
    session.SetLockRetryCount(7);
    session.SetPrivateDir("/tmp/p/");
    session.SetActive(true);
    const TDataSession* data = session.DataSession();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsRemote());
    // A local session has no remote connection. Values set before activation are copied into the
    // data session, which is named by EngineSessionName and belongs to the engine's data engine.
    EXPECT_FALSE(data->Connected());
    EXPECT_EQ(data->Settings().LockRetryCount, 7);
    EXPECT_EQ(data->Settings().PrivateDir, "/tmp/p/");
    EXPECT_EQ(data->Name(), session.EngineSessionName());
    EXPECT_EQ(&data->Engine(), &Engine().DataEngine());
}

TEST_F(SessionSettingsTest, TablePasswordsNeedAnActiveSession) {
    // Each password call raises while the session is inactive.
    EXPECT_EQ(RaisedMessage([&] { session.AddPassword("secret"); }), messages::kInactiveSession);
    EXPECT_EQ(RaisedMessage([&] { session.RemovePassword("secret"); }), messages::kInactiveSession);
    EXPECT_EQ(RaisedMessage([&] { session.RemoveAllPasswords(); }), messages::kInactiveSession);

    session.SetActive(true);
    session.AddPassword("one");
    session.AddPassword("two");
    // Adding a password twice keeps a single entry.
    session.AddPassword("one");
    EXPECT_EQ(session.DataSession()->Passwords(), (std::vector<std::string>{"one", "two"}));
    session.RemovePassword("one");
    EXPECT_EQ(session.DataSession()->Passwords(), (std::vector<std::string>{"two"}));
    session.RemoveAllPasswords();
    EXPECT_TRUE(session.DataSession()->Passwords().empty());
}

TEST_F(SessionSettingsTest, ATableAsksThePasswordEventThroughTheEngineLevelSession) {
    int asked = 0;
    session.OnPassword = [&](TTabulaSession& sender, bool& Continue) {
        ++asked;
        sender.AddPassword("found");
        Continue = true;
    };
    session.SetActive(true);
    // PasswordCallback reaches the OnPassword handler once. The handler adds a password through
    // the session and sets Continue, so the callback reports true.
    EXPECT_TRUE(session.DataSession()->PasswordCallback());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(session.DataSession()->Passwords(), (std::vector<std::string>{"found"}));
}

}  // namespace
}  // namespace db
