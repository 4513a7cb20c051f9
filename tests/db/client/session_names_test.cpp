/*
 * Tests the naming rules of sessions. Names are unique without regard to case, and the empty name
 * stands for the default session when a data set looks one up. A session must have a name before
 * it can be activated. Auto session names are the component Name plus "_" and the lowest free
 * number, which the ComponentOwner passes on to its session users. NamedDataSet records the name
 * it is handed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/client/client_messages.h"
#include "db/client/component_owner.h"
#include "session_test_support.h"

namespace db {
namespace {

using testing::ProcessEngineTest;
using testing::RaisedMessage;

using SessionNamesTest = ProcessEngineTest;

TEST_F(SessionNamesTest, NamesAreUniqueWithoutRegardToCase) {
    TTabulaSession session;
    // Some existing session already holds this name in another case.
    EXPECT_EQ(RaisedMessage([&] { session.SetSessionName("default"); }),
              "Session name 'default' already exists");
    session.SetSessionName("Reports");
    TTabulaSession other;
    EXPECT_EQ(RaisedMessage([&] { other.SetSessionName("REPORTS"); }),
              "Session name 'REPORTS' already exists");
    // A session may change the case of its own name, and many may be unnamed.
    session.SetSessionName("REPORTS");
    EXPECT_EQ(Engine().FindSession("reports"), &session);
    // Two unnamed sessions coexist, and the empty name finds none of them.
    TTabulaSession unnamed1, unnamed2;
    EXPECT_EQ(Engine().FindSession(""), nullptr);
}

TEST_F(SessionNamesTest, DataSetsFindTheirSessionByName) {
    TTabulaSession session;
    session.SetSessionName("Reports");
    // The empty name resolves to the default session, while an unknown name raises.
    EXPECT_EQ(&Engine().SessionForName(""), &Session());
    EXPECT_EQ(&Engine().SessionForName("reports"), &session);
    EXPECT_EQ(RaisedMessage([] { Engine().SessionForName("Missing"); }),
              "Session name 'Missing' is not valid");
}

TEST_F(SessionNamesTest, ASessionWithoutNameCannotBeActivated) {
    TTabulaSession session;
    int startups = 0;
    session.OnStartup = [&](TTabulaSession&) { ++startups; };
    EXPECT_EQ(RaisedMessage([&] { session.SetActive(true); }), messages::kSessionNameMissing);
    EXPECT_FALSE(session.Active());
    // OnStartup has already run once when the missing name is refused.
    EXPECT_EQ(startups, 1);
}

TEST_F(SessionNamesTest, TheEngineLevelNameIsUniquePerComponent) {
    TTabulaSession a, b;
    a.SetSessionName("Same");
    const std::string first = a.EngineSessionName();
    a.SetSessionName("");
    b.SetSessionName("Same");
    // The engine-level name starts with the session name and "_". After a renames and b takes
    // "Same", b still gets a different one.
    EXPECT_EQ(first.rfind("Same_", 0), 0u);
    EXPECT_NE(first, b.EngineSessionName());
}

struct NamedDataSet : SessionNameUser {
    void SetSessionName(const std::string& name) override { sessionName = name; }
    std::string sessionName;
};

TEST_F(SessionNamesTest, AutoSessionsTakeTheLowestFreeNumber) {
    ComponentOwner formA, formB, formC;
    NamedDataSet query;
    formA.AddSessionUser(&query);

    TTabulaSession a(&formA);
    a.Name = "TabulaSession1";
    a.SetAutoSessionName(true);
    EXPECT_EQ(a.SessionName(), "TabulaSession1_1");
    // The form's session user receives the auto name as soon as it is set.
    EXPECT_EQ(query.sessionName, "TabulaSession1_1");

    auto b = std::make_unique<TTabulaSession>(&formB);
    b->Name = "TabulaSession1";
    b->SetAutoSessionName(true);
    // Numbers are counted across owners, so the second auto session gets 2.
    EXPECT_EQ(b->SessionName(), "TabulaSession1_2");

    b.reset();  // gives its number back
    TTabulaSession c(&formC);
    c.Name = "Sess";
    c.SetAutoSessionName(true);
    // Destroying b frees 2. c gets 2 although its Name differs, so the numbering is shared by all
    // auto sessions.
    EXPECT_EQ(c.SessionName(), "Sess_2");

    a.SetAutoSessionName(false);
    a.SetSessionName("Manual");
    TTabulaSession d;
    d.Name = "Free";
    d.SetAutoSessionName(true);
    // Switching a to a manual name frees 1, so d takes 1.
    EXPECT_EQ(d.SessionName(), "Free_1");
}

TEST_F(SessionNamesTest, AutoSessionRefusals) {
    ComponentOwner form;
    auto auto_named = std::make_unique<TTabulaSession>(&form);
    auto_named->Name = "Auto";
    auto_named->SetAutoSessionName(true);
    // A second session on a form that already has an auto session is refused in its constructor
    // and never added.
    EXPECT_EQ(RaisedMessage([&] { TTabulaSession second(&form); }), messages::kAutoSessionExists);
    EXPECT_EQ(form.Sessions().size(), 1u);
    EXPECT_EQ(RaisedMessage([&] { auto_named->SetSessionName("ByHand"); }),
              messages::kActiveAutoSession);
    auto_named->SetAutoSessionName(false);
    auto_named.reset();

    ComponentOwner crowded;
    TTabulaSession one(&crowded), two(&crowded);
    two.Name = "Two";
    // Auto naming is refused when the owner holds more than one session, and the flag stays off.
    EXPECT_EQ(RaisedMessage([&] { two.SetAutoSessionName(true); }), messages::kAutoSessionOnlyOne);
    EXPECT_FALSE(two.AutoSessionName());

    TTabulaSession active;
    active.Name = "Active";
    active.SetSessionName("Busy");
    active.SetActive(true);
    // An active session cannot switch to auto naming.
    EXPECT_EQ(RaisedMessage([&] { active.SetAutoSessionName(true); }), messages::kActiveSession);
}

}  // namespace
}  // namespace db
