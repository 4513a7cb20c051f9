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
#include "db/engine/engine_error.h"
#include "db/engine/engine_settings.h"
#include "platform/tcp_socket.h"

namespace db {

// How a remote session reaches and talks to its server.
struct RemoteSettings {
    bool Encryption = false;
    std::string EncryptionPassword = DefaultEncryptionPassword;
    std::uint8_t Compression = 0;  // 0 off, 1 to 9 the level
    std::string Host;              // wins over Address when not empty
    std::string Address = "127.0.0.1";
    std::int32_t Port = kDefaultServerPort;
    std::string Service;           // wins over Port when not empty
    bool Trace = false;
    std::string User;
    std::string Password;
    std::uint16_t Timeout = 300;   // seconds
    bool Ping = false;
    std::uint16_t PingInterval = 60;  // seconds

    // The server as messages name it: the host when given, else the address.
    const std::string& ServerName() const { return Host.empty() ? Address : Host; }
};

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
    void SetRemoteSettings(const RemoteSettings& remote) { remote_ = remote; }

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

    // Opens the connection to the server and sets the session up on it.
    // Raises 11280 naming the server when that cannot be done; the
    // connection is then closed.
    void Connect();
    bool Connected() const { return socket_.Allocated(); }
    // Closes the connection; never raises.
    void Disconnect();
    // The socket error of the last failed connection attempt (0: none).
    int LastSocketError() const { return last_socket_error_; }

private:
    int OpenConnection();
    int ResolveServerAddress(std::string& address) const;
    std::uint16_t ServerPort() const;
    [[noreturn]] void RaiseRemoteError(std::uint16_t code) const;

    TDataEngine& engine_;
    std::string name_;
    SessionSettings settings_;
    RemoteSettings remote_;
    bool remote_session_ = false;
    std::vector<std::string> passwords_;
    std::unique_ptr<TStorageSession> storage_;
    platform::TcpSocket socket_;
    int last_socket_error_ = 0;
};

}  // namespace db
