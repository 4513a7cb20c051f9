/*
 * Checks how activating and deactivating sessions ties into the engine and the default session. It
 * covers start-up order, the refusal of a remote session under a server engine, and how databases
 * registered with a session are closed or freed on deactivation, even when one of them fails to
 * close. FakeDatabase logs every close and free into a shared vector, so the tests can compare the
 * exact order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/client/client_messages.h"
#include "db/client/session_database.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::ProcessEngineTest;
using testing::RaisedMessage;

using SessionActivationTest = ProcessEngineTest;

TEST_F(SessionActivationTest, ASessionStartsTheEngineAndTheDefaultSessionFirst) {
    std::vector<std::string> events;
    Engine().OnStartup = [&](TTabulaEngine&) { events.push_back("engine"); };
    Session().OnStartup = [&](TTabulaSession&) { events.push_back("Default"); };
    TTabulaSession session;
    session.SetSessionName("Mine");
    session.OnStartup = [&](TTabulaSession&) { events.push_back("Mine"); };

    session.SetActive(true);
    // The engine starts first, and the default session's startup runs after the session being
    // activated.
    EXPECT_EQ(events, (std::vector<std::string>{"engine", "Mine", "Default"}));
    EXPECT_TRUE(Engine().Active());
    EXPECT_TRUE(Session().Active());

    session.SetActive(false);
    EXPECT_FALSE(session.Active());
    // Deactivating drops the engine-level data session but leaves the default session running.
    EXPECT_EQ(session.DataSession(), nullptr);
    EXPECT_TRUE(Session().Active());
}

TEST_F(SessionActivationTest, ARemoteSessionIsRefusedByAServerEngineBeforeAnythingOpens) {
    Engine().SetEngineType(etServer);
    Session().SetSessionType(stRemote);
    // The refusal comes before the engine or the default session is activated.
    EXPECT_EQ(RaisedMessage([] { Session().SetActive(true); }), messages::kRemoteWithServerEngine);
    EXPECT_FALSE(Engine().Active());
    EXPECT_FALSE(Session().Active());

    // A server engine still has local sessions.
    Session().SetSessionType(stLocal);
    Session().SetActive(true);
    EXPECT_TRUE(Session().Active());
}

// Registers itself with the session when built and unregisters when destroyed, logging "free".
// CloseDatabase logs "close" and then throws when fail_ is set.
class FakeDatabase : public SessionDatabase {
public:
    FakeDatabase(std::string name, std::vector<std::string>& log, TTabulaSession& session)
        : name_(std::move(name)), log_(log), session_(session) {
        session_.RegisterDatabase(this);
    }
    ~FakeDatabase() override {
        log_.push_back("free " + name_);
        session_.UnregisterDatabase(this);
    }
    const std::string& DatabaseName() const override { return name_; }
    void CloseDatabase() override {
        log_.push_back("close " + name_);
        if (fail_) throw EDatabaseError("cannot close " + name_);
    }
    bool fail_ = false;

private:
    std::string name_;
    std::vector<std::string>& log_;
    TTabulaSession& session_;
};

TEST_F(SessionActivationTest, ClosingASessionClosesItsDatabasesAndFreesItsOwn) {
    TTabulaSession session;
    session.SetSessionName("WithDatabases");
    session.SetActive(true);
    std::vector<std::string> log;
    FakeDatabase named("Sales", log, session);
    // The session owns this adopted database, so deactivation frees it (logging only "free")
    // rather than just closing it.
    session.AdoptTemporaryDatabase(std::make_unique<FakeDatabase>("GLOBAL", log, session));
    FakeDatabase last("Stock", log, session);

    // Lookups ignore case. The adopted database sits second, in registration order.
    EXPECT_EQ(session.LookupDatabase("global"), session.Databases()[1]);
    EXPECT_EQ(session.LookupDatabase("SALES"), &named);
    EXPECT_EQ(session.LookupDatabase("Other"), nullptr);

    session.SetActive(false);
    // Databases are handled in reverse registration order. The two databases owned by the test
    // stay registered, so two remain after deactivation.
    EXPECT_EQ(log, (std::vector<std::string>{"close Stock", "free GLOBAL", "close Sales"}));
    EXPECT_EQ(session.Databases().size(), 2u);
    EXPECT_EQ(session.LookupDatabase("GLOBAL"), nullptr);
}

TEST_F(SessionActivationTest, ADatabaseThatFailsToCloseStillLeavesTheSessionClosed) {
    TTabulaSession session;
    session.SetSessionName("Stubborn");
    std::vector<std::string> log;
    int shutdowns = 0;
    session.OnShutdown = [&](TTabulaSession&) { ++shutdowns; };
    session.SetActive(true);
    FakeDatabase first("First", log, session);
    FakeDatabase failing("Failing", log, session);
    failing.fail_ = true;

    EXPECT_EQ(RaisedMessage([&] { session.SetActive(false); }), "cannot close Failing");
    // The close error of Failing is raised only after First has also been closed, and OnShutdown
    // still runs once.
    EXPECT_EQ(log, (std::vector<std::string>{"close Failing", "close First"}));
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(shutdowns, 1);
}

TEST_F(SessionActivationTest, StoppingTheEngineClosesEverySessionDespiteAFailingDatabase) {
    TTabulaSession session;
    session.SetSessionName("Failing");
    session.SetActive(true);
    std::vector<std::string> log;
    FakeDatabase failing("Failing", log, session);
    failing.fail_ = true;

    // Stopping the engine closes this session and the default session even though a database close
    // throws.
    EXPECT_EQ(RaisedMessage([] { Engine().SetActive(false); }), "cannot close Failing");
    EXPECT_FALSE(session.Active());
    EXPECT_FALSE(Session().Active());
    EXPECT_FALSE(Engine().Active());
}

}  // namespace
}  // namespace db
