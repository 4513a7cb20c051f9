// The session component: chooses local table files or a database server,
// holds the session's settings and, while active, its engine-level
// TDataSession. The database components of the session are registered with
// it so that closing the session closes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "db/client/data_session.h"
#include "db/engine/engine_settings.h"

namespace db {

class ComponentOwner;
class SessionDatabase;
class TTabulaEngine;

enum TSessionType { stLocal, stRemote };

inline constexpr char kDefaultSessionName[] = "Default";

class TTabulaSession {
public:
    // Registers the session with the process's engine. On an owner that
    // already holds an auto-named session this fails ("This auto-session
    // already exists").
    explicit TTabulaSession(ComponentOwner* owner = nullptr);
    // Deactivates the session, returns its auto-session number and leaves
    // the engine's list.
    ~TTabulaSession();
    TTabulaSession(const TTabulaSession&) = delete;
    TTabulaSession& operator=(const TTabulaSession&) = delete;

    // The component's own name; auto-session names are made from it.
    std::string Name;
    ComponentOwner* Owner() const { return owner_; }
    bool IsDefault() const;

    bool Active() const { return data_session_ != nullptr; }
    // Writing the current state does nothing; while loading the value is
    // only recorded. A failed activation leaves the session inactive with
    // its settings intact and raises the failure.
    void SetActive(bool active);

    std::string EngineVersion() const { return kEngineVersion; }

    const std::string& SessionName() const { return session_name_; }
    void SetSessionName(const std::string& name);
    bool AutoSessionName() const { return auto_session_number_.has_value(); }
    void SetAutoSessionName(bool on);

    // Applies to databases opened later.
    bool KeepConnections = true;

    // Settings passed on to the engine-level session at once while active.
    const SessionSettings& Settings() const { return settings_; }
    const std::string& PrivateDir() const { return settings_.PrivateDir; }
    void SetPrivateDir(const std::string& v) { PassOn(settings_.PrivateDir, v); }
    bool ForceBufferFlush() const { return settings_.ForceBufferFlush; }
    void SetForceBufferFlush(bool v) { PassOn(settings_.ForceBufferFlush, v); }
    bool StrictChangeDetection() const { return settings_.StrictChangeDetection; }
    void SetStrictChangeDetection(bool v) { PassOn(settings_.StrictChangeDetection, v); }
    std::uint8_t LockRetryCount() const { return settings_.LockRetryCount; }
    void SetLockRetryCount(std::uint8_t v) { PassOn(settings_.LockRetryCount, v); }
    std::uint16_t LockWaitTime() const { return settings_.LockWaitTime; }
    void SetLockWaitTime(std::uint16_t v) { PassOn(settings_.LockWaitTime, v); }
    db::LockProtocol LockProtocol() const { return settings_.Protocol; }
    void SetLockProtocol(db::LockProtocol v) { PassOn(settings_.Protocol, v); }
    std::uint16_t ProgressSteps() const { return settings_.ProgressSteps; }
    // A value above 100 is ignored.
    void SetProgressSteps(std::uint16_t v);

    // Settings of a remote session. Those that choose the server and the
    // credentials are refused while active ("Cannot perform this operation
    // on an active session") unless the value stays the same; the others are
    // passed on at once.
    const RemoteSettings& Remote() const { return remote_; }
    TSessionType SessionType() const { return session_type_; }
    void SetSessionType(TSessionType v) { Refuse(session_type_, v); }
    bool RemoteEncryption() const { return remote_.Encryption; }
    void SetRemoteEncryption(bool v) { Refuse(remote_.Encryption, v); }
    const std::string& RemoteEncryptionPassword() const { return remote_.EncryptionPassword; }
    void SetRemoteEncryptionPassword(const std::string& v) { Refuse(remote_.EncryptionPassword, v); }
    const std::string& RemoteHost() const { return remote_.Host; }
    void SetRemoteHost(const std::string& v) { Refuse(remote_.Host, v); }
    const std::string& RemoteAddress() const { return remote_.Address; }
    void SetRemoteAddress(const std::string& v) { Refuse(remote_.Address, v); }
    std::int32_t RemotePort() const { return remote_.Port; }
    void SetRemotePort(std::int32_t v) { Refuse(remote_.Port, v); }
    const std::string& RemoteService() const { return remote_.Service; }
    void SetRemoteService(const std::string& v) { Refuse(remote_.Service, v); }
    const std::string& RemoteUser() const { return remote_.User; }
    void SetRemoteUser(const std::string& v) { Refuse(remote_.User, v); }
    const std::string& RemotePassword() const { return remote_.Password; }
    void SetRemotePassword(const std::string& v) { Refuse(remote_.Password, v); }
    std::uint8_t RemoteCompression() const { return remote_.Compression; }
    // Levels above 9 do not exist; they are stored as 9.
    void SetRemoteCompression(std::uint8_t v);
    bool RemoteTrace() const { return remote_.Trace; }
    void SetRemoteTrace(bool v) { PassOn(remote_.Trace, v); }
    std::uint16_t RemoteTimeout() const { return remote_.Timeout; }
    // Seconds; a value below 60 is stored as 60.
    void SetRemoteTimeout(std::uint16_t v);
    bool RemotePing() const { return remote_.Ping; }
    void SetRemotePing(bool v) { PassOn(remote_.Ping, v); }
    std::uint16_t RemotePingInterval() const { return remote_.PingInterval; }
    // Seconds; a value below 30 is stored as 30.
    void SetRemotePingInterval(std::uint16_t v);

    std::function<void(TTabulaSession& sender)> OnStartup;
    std::function<void(TTabulaSession& sender)> OnShutdown;
    // A table needs a password the session does not hold; set Continue to
    // true after adding one to try again.
    std::function<void(TTabulaSession& sender, bool& Continue)> OnPassword;
    // Events of a remote session (when each is raised: RemoteLink).
    std::function<void(TTabulaSession& sender, std::string& UserName, std::string& Password, bool& Continue)>
        OnRemoteLogin;
    std::function<void(TTabulaSession& sender, bool& StayConnected)> OnRemoteTimeout;
    std::function<void(TTabulaSession& sender, std::uint32_t NumBytes, std::uint8_t PercentDone)>
        OnRemoteSendProgress;
    std::function<void(TTabulaSession& sender, std::uint32_t NumBytes, std::uint8_t PercentDone)>
        OnRemoteReceiveProgress;
    std::function<void(TTabulaSession& sender, const TTraceRecord& TraceRecord)> OnRemoteTrace;
    std::function<void(TTabulaSession& sender, bool& Continue, bool& StopAsking)> OnRemoteReconnect;
    std::function<void(TTabulaSession& sender, const std::string& Status, std::uint16_t PercentDone, bool& Abort)>
        OnRemoteProcedureProgress;

    // While loading, writes to Active are recorded and applied at the end.
    void BeginLoading() { loading_ = true; }
    void EndLoading();

    // The name of the engine-level session: SessionName, "_" and a number
    // unique to this component.
    std::string EngineSessionName() const;
    // The engine-level session while active, else none.
    TDataSession* DataSession() const { return data_session_.get(); }

    // Table passwords; the session must be active ("Cannot perform this
    // operation on an inactive session").
    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();

    // The database components of the session, in the order they joined.
    const std::vector<SessionDatabase*>& Databases() const { return databases_; }
    void RegisterDatabase(SessionDatabase* database);
    void UnregisterDatabase(SessionDatabase* database);
    // A database the session creates for a data set; the session owns it and
    // frees it when it closes.
    SessionDatabase& AdoptTemporaryDatabase(std::unique_ptr<SessionDatabase> database);
    // Frees a database the session adopted (true); other databases are
    // left alone (false).
    bool FreeTemporaryDatabase(SessionDatabase* database);
    // The session's database with this name, compared without regard to case.
    SessionDatabase* LookupDatabase(const std::string& databaseName) const;

private:
    friend class TTabulaEngine;
    TTabulaSession(TTabulaEngine& engine, const std::string& sessionName);

    void Activate();
    void ActivateRemote();
    void InstallRemoteEvents();
    void Deactivate();
    void CloseDatabases();
    // Takes a new name, which no other session may carry.
    void Rename(const std::string& name);
    void NameOwnersSessionUsers();
    void RequireInactive() const;
    void RequireActive() const;

    template <class T>
    void Refuse(T& setting, const T& value) {
        if (setting == value) return;
        RequireInactive();
        setting = value;
    }
    template <class T>
    void PassOn(T& setting, const T& value) {
        setting = value;
        PassOnSettings();
    }
    void PassOnSettings();

    TTabulaEngine& engine_;
    ComponentOwner* owner_ = nullptr;
    const unsigned instance_number_;
    std::string session_name_;
    std::optional<int> auto_session_number_;
    SessionSettings settings_;
    RemoteSettings remote_;
    TSessionType session_type_ = stLocal;
    bool loading_ = false;
    std::optional<bool> loaded_active_;
    std::unique_ptr<TDataSession> data_session_;
    std::vector<SessionDatabase*> databases_;
    std::vector<std::unique_ptr<SessionDatabase>> temporary_databases_;
};

}  // namespace db
