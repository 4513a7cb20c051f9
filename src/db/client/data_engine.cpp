/*
 * Start copies both settings into the engine and then marks it active; each session it creates
 * keeps a reference back to this engine.
 */
#include "db/client/data_engine.h"

#include "db/client/data_session.h"

namespace db {

void TDataEngine::Start(const EngineSettings& settings, const ServerSettings& server) {
    settings_ = settings;
    server_ = server;
    active_ = true;
}

std::unique_ptr<TDataSession> TDataEngine::CreateSession(std::string name) {
    return std::make_unique<TDataSession>(*this, std::move(name));
}

}  // namespace db
