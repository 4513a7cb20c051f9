// The engine-level object beneath the engine component: it holds the
// settings handed down at activation and creates the engine-level sessions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/engine/engine_settings.h"
#include "db/remote/message.h"

namespace db {

class TDataSession;

inline constexpr char kEngineVersion[] = "4.26 Build 3";
// The password behind the remote cipher key unless one is configured; client
// and server must use the same one.
inline constexpr char DefaultEncryptionPassword[] = "quillstream";
inline constexpr std::int32_t kDefaultServerPort = 12005;

// Settings that only a server engine uses.
struct ServerSettings {
    std::string Name = "DBSRVR";
    std::string Description = "TABULA Database Server";
    std::string MainAddress;
    std::int32_t MainPort = kDefaultServerPort;
    std::int32_t MainThreadCacheSize = 10;
    std::string AdminAddress;
    std::int32_t AdminPort = 12006;
    std::int32_t AdminThreadCacheSize = 1;
    bool EncryptedOnly = false;
    std::string EncryptionPassword = DefaultEncryptionPassword;
    std::string ConfigPassword = DefaultEncryptionPassword;
    // Empty: the server names its configuration file after its own program.
    std::string ConfigFileName;
};

class TDataEngine {
public:
    TDataEngine() = default;
    TDataEngine(const TDataEngine&) = delete;
    TDataEngine& operator=(const TDataEngine&) = delete;

    bool Active() const { return active_; }
    void Start(const EngineSettings& settings, const ServerSettings& server);
    void Stop() { active_ = false; }

    const EngineSettings& Settings() const { return settings_; }
    const ServerSettings& Server() const { return server_; }

    std::unique_ptr<TDataSession> CreateSession(std::string name);

    // The cipher and compression hooks that replace the built-in ones of the
    // remote protocol; set while the engine starts.
    const MessageHooks& RemoteHooks() const { return remote_hooks_; }
    void SetRemoteHooks(MessageHooks hooks) { remote_hooks_ = std::move(hooks); }

private:
    bool active_ = false;
    EngineSettings settings_;
    ServerSettings server_;
    MessageHooks remote_hooks_;
};

}  // namespace db
