// Shared by the session tests: the engine and the default session exist once
// per process, so every test leaves them as it found them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/client/tabula_engine.h"
#include "db/client/tabula_session.h"
#include "db/engine/engine_error.h"

namespace db::testing {

class ProcessEngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        TTabulaEngine& engine = Engine();
        engine.SetActive(false);
        engine.SetEngineType(etClient);
        engine.OnStartup = nullptr;
        engine.OnShutdown = nullptr;
        TTabulaSession& session = Session();
        session.OnStartup = nullptr;
        session.OnShutdown = nullptr;
        session.SetSessionType(stLocal);
        session.SetRemoteHost("");
        session.SetRemoteAddress("127.0.0.1");
        session.SetRemotePort(12005);
        session.SetRemoteUser("");
        session.SetRemotePassword("");
        session.SetRemoteTimeout(300);
        session.SetRemotePing(false);
    }
};

// The message of the EDatabaseError (or descendant) that action raises, or
// "(nothing raised)".
inline std::string RaisedMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

}  // namespace db::testing
