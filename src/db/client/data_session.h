// The engine-level object beneath an active session component. A local one
// opens nothing until a database is opened; a remote one owns the TCP
// connection to the database server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/client/data_engine.h"
#include "db/client/remote_settings.h"
#include "db/engine/engine_error.h"
#include "db/engine/engine_settings.h"
#include "db/client/remote_link.h"

namespace db {

class TStorageSession;

class TDataSession {
public:
    TDataSession(TDataEngine& engine, std::string name);
    ~TDataSession();
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    const std::string& Name() const { return name_; }
    TDataEngine& Engine() const { return engine_; }

    const SessionSettings& Settings() const { return settings_; }
    void SetSettings(const SessionSettings& settings);
    const RemoteSettings& Remote() const { return remote_; }
    // Passed on at once to a connected remote session.
    void SetRemoteSettings(const RemoteSettings& remote);

    void MarkLocal() { remote_session_ = false; }
    void MarkRemote() { remote_session_ = true; }
    bool IsRemote() const { return remote_session_; }

    // Asked when a table needs a password that the session does not hold;
    // true means the password list was extended and may be searched again.
    std::function<bool()> PasswordCallback;

    // The table passwords the user supplied, in the order given.
    const std::vector<std::string>& Passwords() const { return passwords_; }
    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();

    // The table storage of a local session, made on first use with the
    // engine's and the session's settings and the passwords given so far;
    // it keeps the database directories the session has opened.
    TStorageSession& Storage();

    // Opens the connection to the server and sends the connect request.
    // Raises 11280 naming the server when it cannot be reached (the
    // connection is then closed) and the server's status when it refuses.
    void Connect();
    // Logs in (the events' OnRemoteLogin is asked for missing or refused
    // credentials) and sends the session parameters.
    void Login();
    bool Connected() const { return link_ && link_->Connected(); }
    // Logs out when logged in and closes the connection; never raises.
    void Disconnect();
    // The socket error of the last failed connection attempt (0: none).
    int LastSocketError() const { return link_ ? link_->LastSocketError() : 0; }
    // The connection of a remote session once Connect was called, else none.
    RemoteLink* Link() const { return link_.get(); }
    // The events of a remote session, installed by the session component.
    RemoteEvents& Events();

private:
    RemoteLink& MakeLink();

    TDataEngine& engine_;
    std::string name_;
    SessionSettings settings_;
    RemoteSettings remote_;
    bool remote_session_ = false;
    std::vector<std::string> passwords_;
    std::unique_ptr<TStorageSession> storage_;
    std::unique_ptr<RemoteLink> link_;
};

}  // namespace db
