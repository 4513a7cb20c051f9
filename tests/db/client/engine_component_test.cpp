/*
 * Tests the process-wide engine and default session objects, the rule that only one extra
 * EngineReference may exist at a time, and the engine settings. The listed setters refuse a change
 * while the engine is active unless the value is unchanged, and extensions gain a leading dot.
 * Activation passes the settings down to the data engine and fires startup and shutdown once each.
 * Deactivation closes the sessions newest first, and a write to Active made during loading waits
 * for EndLoading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/client/client_messages.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::ProcessEngineTest;
using testing::RaisedMessage;

TEST(ProcessObjects, OneEngineAndTheDefaultSessionExistFromTheStart) {
    // Engine() returns the same object on every call.
    EXPECT_EQ(&Engine(), &Engine());
    TTabulaSession& session = Session();
    EXPECT_EQ(session.SessionName(), "Default");
    EXPECT_TRUE(session.IsDefault());
    // Looking up "DEFAULT" finds the session named "Default", so the lookup ignores case.
    EXPECT_EQ(Engine().FindSession("DEFAULT"), &session);
    EXPECT_EQ(Engine().EngineVersion(), "4.26 Build 3");
    EXPECT_EQ(session.EngineVersion(), "4.26 Build 3");
    EXPECT_FALSE(Engine().Active());
    EXPECT_FALSE(session.Active());
}

TEST(ProcessObjects, OnlyOneFurtherEngineComponentMayExistAtATime) {
    {
        EngineReference onForm;
        EXPECT_EQ(&*onForm, &Engine());
        // While onForm lives, a second EngineReference throws; RaisedMessage gives the message of
        // whatever the lambda raised.
        EXPECT_EQ(RaisedMessage([] { EngineReference another; }), messages::kEngineComponentExists);
    }
    // The inner block's reference has been destroyed, so a new one may be made, and it again
    // refers to the engine.
    EngineReference afterTheFirstWentAway;
    EXPECT_EQ(&*afterTheFirstWentAway, &Engine());
}

using EngineSettingsTest = ProcessEngineTest;

TEST_F(EngineSettingsTest, SettingsAreRefusedWhileTheEngineIsActive) {
    TTabulaEngine& engine = Engine();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"EngineType", [&] { engine.SetEngineType(etServer); }},
        {"LockFileName", [&] { engine.SetLockFileName("other.lck"); }},
        {"EngineSignature", [&] { engine.SetEngineSignature("OTHER_SIG"); }},
        {"LargeFileSupport", [&] { engine.SetLargeFileSupport(true); }},
        {"FilterRecordCounts", [&] { engine.SetFilterRecordCounts(false); }},
        {"TableDataExtension", [&] { engine.SetTableDataExtension(".tbl"); }},
        {"MaxTableDataBufferSize", [&] { engine.SetMaxTableDataBufferSize(1); }},
        {"TableReadLockRetryCount", [&] { engine.SetTableReadLockRetryCount(1); }},
        {"ServerMainPort", [&] { engine.SetServerMainPort(1); }},
        {"ServerEncryptionPassword", [&] { engine.SetServerEncryptionPassword("x"); }},
    };
    // With the engine active, each setter must raise kEngineActive; the next two checks show that
    // the values stayed as they were.
    engine.SetActive(true);
    for (const auto& [name, change] : changes)
        EXPECT_EQ(RaisedMessage(change), messages::kEngineActive) << name;
    EXPECT_EQ(engine.Settings().LockFileName, "tabula.lck");
    EXPECT_EQ(engine.EngineType(), etClient);
    // Re-assigning the current value is harmless.
    EXPECT_EQ(RaisedMessage([&] { engine.SetLockFileName("tabula.lck"); }), "(nothing raised)");

    engine.SetActive(false);
    engine.SetLockFileName("other.lck");
    EXPECT_EQ(engine.Settings().LockFileName, "other.lck");
    // Puts the default lock file name back, because the engine is process-wide and outlives this
    // test.
    engine.SetLockFileName("tabula.lck");
}

TEST_F(EngineSettingsTest, ExtensionsAlwaysBeginWithADot) {
    TTabulaEngine& engine = Engine();
    // The name "tbl", given without a dot, is stored as ".tbl".
    engine.SetTableDataExtension("tbl");
    EXPECT_EQ(engine.Settings().TableDataExtension, ".tbl");
    engine.SetTableBlobBackupExtension(".bk2");
    EXPECT_EQ(engine.Settings().TableBlobBackupExtension, ".bk2");
    // Sets both extensions back, since the shared engine keeps them after this test.
    engine.SetTableDataExtension(".dat");
    engine.SetTableBlobBackupExtension(".bbk");
    EXPECT_EQ(engine.Settings().TableDataExtension, ".dat");
}

TEST_F(EngineSettingsTest, ActivationHandsTheSettingsDownAndRaisesItsEventsOnce) {
    TTabulaEngine& engine = Engine();
    std::vector<std::string> events;
    engine.OnStartup = [&](TTabulaEngine&) { events.push_back("startup"); };
    engine.OnShutdown = [&](TTabulaEngine&) { events.push_back("shutdown"); };
    engine.SetLockFileName("shared.lck");
    engine.SetActive(true);
    // The repeated SetActive(true) and SetActive(false) calls change nothing, so each event fires
    // only once.
    engine.SetActive(true);
    EXPECT_TRUE(engine.DataEngine().Active());
    EXPECT_EQ(engine.DataEngine().Settings().LockFileName, "shared.lck");
    engine.SetActive(false);
    engine.SetActive(false);
    EXPECT_FALSE(engine.DataEngine().Active());
    EXPECT_EQ(events, (std::vector<std::string>{"startup", "shutdown"}));
    engine.SetLockFileName("tabula.lck");
}

TEST_F(EngineSettingsTest, DeactivationClosesEverySessionFromTheLastToTheFirst) {
    TTabulaSession first;
    first.SetSessionName("First");
    TTabulaSession second;
    second.SetSessionName("Second");
    std::vector<std::string> closed;
    // record appends each session's name as its OnShutdown runs, which captures the closing order.
    auto record = [&](TTabulaSession& s) { closed.push_back(s.SessionName()); };
    Session().OnShutdown = record;
    first.OnShutdown = record;
    second.OnShutdown = record;
    first.SetActive(true);
    second.SetActive(true);

    // Deactivating the engine closes the two sessions made here and the default one, the latest
    // made first.
    Engine().SetActive(false);
    EXPECT_EQ(closed, (std::vector<std::string>{"Second", "First", "Default"}));
    EXPECT_FALSE(first.Active());
    EXPECT_FALSE(Session().Active());
}

TEST_F(EngineSettingsTest, WritesToActiveWhileLoadingAreAppliedWhenLoadingEnds) {
    TTabulaEngine& engine = Engine();
    // Between BeginLoading and EndLoading a write to Active is held back and takes effect only at
    // EndLoading; sessions behave the same way.
    engine.BeginLoading();
    engine.SetActive(true);
    EXPECT_FALSE(engine.Active());
    engine.EndLoading();
    EXPECT_TRUE(engine.Active());

    TTabulaSession session;
    session.SetSessionName("Loaded");
    session.BeginLoading();
    session.SetActive(true);
    EXPECT_FALSE(session.Active());
    session.EndLoading();
    EXPECT_TRUE(session.Active());
}

}  // namespace
}  // namespace db
