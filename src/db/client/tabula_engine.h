// The engine component: exactly one per process, created before the default
// session and destroyed after every session. It starts and stops the
// engine-level object, holds the engine-wide settings and keeps the list of
// all sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "db/client/data_engine.h"
#include "db/engine/engine_settings.h"

namespace db {

class TTabulaSession;

enum TEngineType { etClient, etServer };

class TTabulaEngine {
public:
    TTabulaEngine();
    // Deactivates the engine, which deactivates every session, and frees the
    // default session.
    ~TTabulaEngine();
    TTabulaEngine(const TTabulaEngine&) = delete;
    TTabulaEngine& operator=(const TTabulaEngine&) = delete;

    bool Active() const { return data_engine_.Active(); }
    // Writing the current state does nothing; while loading the value is
    // only recorded.
    void SetActive(bool active);

    std::string EngineVersion() const { return kEngineVersion; }

    // Every setting below may be changed only while the engine is inactive
    // ("Cannot perform this operation when the engine is active").
    TEngineType EngineType() const { return engine_type_; }
    void SetEngineType(TEngineType type) { Change(engine_type_, type); }
    bool FilterRecordCounts() const { return filter_record_counts_; }
    void SetFilterRecordCounts(bool value) { Change(filter_record_counts_, value); }

    // The values handed down to the storage layer.
    const EngineSettings& Settings() const { return settings_; }
    void SetEngineSignature(const std::string& v) { Change(settings_.EngineSignature, v); }
    void SetLargeFileSupport(bool v) { Change(settings_.LargeFileSupport, v); }
    void SetLockFileName(const std::string& v) { Change(settings_.LockFileName, v); }
    void SetMaxTableDataBufferSize(std::int32_t v) { Change(settings_.MaxTableDataBufferSize, v); }
    void SetMaxTableDataBufferCount(std::int32_t v) { Change(settings_.MaxTableDataBufferCount, v); }
    void SetMaxTableIndexBufferSize(std::int32_t v) { Change(settings_.MaxTableIndexBufferSize, v); }
    void SetMaxTableIndexBufferCount(std::int32_t v) { Change(settings_.MaxTableIndexBufferCount, v); }
    void SetMaxTableBlobBufferSize(std::int32_t v) { Change(settings_.MaxTableBlobBufferSize, v); }
    void SetMaxTableBlobBufferCount(std::int32_t v) { Change(settings_.MaxTableBlobBufferCount, v); }
    // The extension setters put a "." before a value that lacks one.
    void SetTableDataExtension(const std::string& v) { ChangeExtension(settings_.TableDataExtension, v); }
    void SetTableIndexExtension(const std::string& v) { ChangeExtension(settings_.TableIndexExtension, v); }
    void SetTableBlobExtension(const std::string& v) { ChangeExtension(settings_.TableBlobExtension, v); }
    void SetTableDataBackupExtension(const std::string& v) { ChangeExtension(settings_.TableDataBackupExtension, v); }
    void SetTableIndexBackupExtension(const std::string& v) { ChangeExtension(settings_.TableIndexBackupExtension, v); }
    void SetTableBlobBackupExtension(const std::string& v) { ChangeExtension(settings_.TableBlobBackupExtension, v); }
    void SetTableDataUpgradeExtension(const std::string& v) { ChangeExtension(settings_.TableDataUpgradeExtension, v); }
    void SetTableIndexUpgradeExtension(const std::string& v) { ChangeExtension(settings_.TableIndexUpgradeExtension, v); }
    void SetTableBlobUpgradeExtension(const std::string& v) { ChangeExtension(settings_.TableBlobUpgradeExtension, v); }
    void SetTableDataTempExtension(const std::string& v) { ChangeExtension(settings_.TableDataTempExtension, v); }
    void SetTableIndexTempExtension(const std::string& v) { ChangeExtension(settings_.TableIndexTempExtension, v); }
    void SetTableBlobTempExtension(const std::string& v) { ChangeExtension(settings_.TableBlobTempExtension, v); }
    void SetCreateTempTablesInDatabase(bool v) { Change(settings_.CreateTempTablesInDatabase, v); }
    void SetTableFilterIndexThreshhold(std::uint8_t v) { Change(settings_.TableFilterIndexThreshhold, v); }
    void SetTableReadLockWaitTime(std::uint16_t v) { Change(settings_.TableReadLockWaitTime, v); }
    void SetTableReadLockRetryCount(std::uint16_t v) { Change(settings_.TableReadLockRetryCount, v); }
    void SetTableWriteLockWaitTime(std::uint16_t v) { Change(settings_.TableWriteLockWaitTime, v); }
    void SetTableWriteLockRetryCount(std::uint16_t v) { Change(settings_.TableWriteLockRetryCount, v); }
    void SetTableTransLockWaitTime(std::uint16_t v) { Change(settings_.TableTransLockWaitTime, v); }
    void SetTableTransLockRetryCount(std::uint16_t v) { Change(settings_.TableTransLockRetryCount, v); }
    void SetTableMaxReadLockCount(std::uint16_t v) { Change(settings_.TableMaxReadLockCount, v); }

    // Settings that only a server engine uses.
    const ServerSettings& Server() const { return server_; }
    void SetServerName(const std::string& v) { Change(server_.Name, v); }
    void SetServerDescription(const std::string& v) { Change(server_.Description, v); }
    void SetServerMainAddress(const std::string& v) { Change(server_.MainAddress, v); }
    void SetServerMainPort(std::int32_t v) { Change(server_.MainPort, v); }
    void SetServerMainThreadCacheSize(std::int32_t v) { Change(server_.MainThreadCacheSize, v); }
    void SetServerAdminAddress(const std::string& v) { Change(server_.AdminAddress, v); }
    void SetServerAdminPort(std::int32_t v) { Change(server_.AdminPort, v); }
    void SetServerAdminThreadCacheSize(std::int32_t v) { Change(server_.AdminThreadCacheSize, v); }
    void SetServerEncryptedOnly(bool v) { Change(server_.EncryptedOnly, v); }
    void SetServerEncryptionPassword(const std::string& v) { Change(server_.EncryptionPassword, v); }
    void SetServerConfigPassword(const std::string& v) { Change(server_.ConfigPassword, v); }
    void SetServerConfigFileName(const std::string& v) { Change(server_.ConfigFileName, v); }

    std::function<void(TTabulaEngine& sender)> OnStartup;
    std::function<void(TTabulaEngine& sender)> OnShutdown;
    // Replace the remote protocol's Blowfish and zlib when assigned (the
    // cipher needs both block events, the compressor both directions);
    // taken over when the engine starts.
    std::function<void(TTabulaEngine& sender, const std::uint8_t* Key, std::size_t KeyLen, Bytes& OutData)>
        OnCryptoInit;
    std::function<void(TTabulaEngine& sender, Bytes& Data, std::uint8_t* BlockBuffer)> OnEncryptBlock;
    std::function<void(TTabulaEngine& sender, Bytes& Data, std::uint8_t* BlockBuffer)> OnDecryptBlock;
    std::function<void(TTabulaEngine& sender, Bytes& Data)> OnCryptoReset;
    std::function<void(TTabulaEngine& sender, const std::uint8_t* InBuffer, std::size_t InBytes, int Level,
                       Bytes& OutBuffer)>
        OnCompress;
    std::function<void(TTabulaEngine& sender, const std::uint8_t* InBuffer, std::size_t InBytes,
                       Bytes& OutBuffer)>
        OnDecompress;

    // While loading, writes to Active are recorded and applied at the end.
    void BeginLoading() { loading_ = true; }
    void EndLoading();

    TDataEngine& DataEngine() { return data_engine_; }
    TTabulaSession& DefaultSession() { return *default_session_; }

    // All sessions, in the order they were created.
    std::vector<TTabulaSession*> Sessions() const;
    // The session with this name, compared without regard to case; none for "".
    TTabulaSession* FindSession(const std::string& sessionName) const;
    // The session a data set or database works in: the named one, or the
    // default session for ""; an unknown name raises "Session name '%s' is
    // not valid".
    TTabulaSession& SessionForName(const std::string& sessionName);

    // A further engine component counts a reference on this object; only one
    // may exist at a time ("An engine component already exists").
    void AddComponentReference();
    void ReleaseComponentReference();

private:
    friend class TTabulaSession;
    void RegisterSession(TTabulaSession* session);
    void UnregisterSession(TTabulaSession* session);
    // The lowest free auto-session number, counted from 0.
    int TakeAutoSessionNumber();
    void ReturnAutoSessionNumber(int number);
    // Activation on behalf of a session, whatever loading says.
    void Activate();
    void Deactivate();

    void RequireInactive() const;
    template <class T>
    void Change(T& setting, const T& value) {
        if (setting == value) return;
        RequireInactive();
        setting = value;
    }
    void ChangeExtension(std::string& setting, const std::string& value);
    MessageHooks RemoteHooks();

    TDataEngine data_engine_;
    TEngineType engine_type_ = etClient;
    bool filter_record_counts_ = true;
    EngineSettings settings_;
    ServerSettings server_;
    bool loading_ = false;
    std::optional<bool> loaded_active_;
    int component_references_ = 0;

    mutable std::recursive_mutex sessions_lock_;
    std::vector<TTabulaSession*> sessions_;
    std::vector<bool> auto_session_numbers_;
    std::unique_ptr<TTabulaSession> default_session_;
};

// A further engine component (for example one placed on a form): it shares
// the process's engine and holds a reference on it while it exists.
class EngineReference {
public:
    EngineReference();
    ~EngineReference();
    EngineReference(const EngineReference&) = delete;
    EngineReference& operator=(const EngineReference&) = delete;

    TTabulaEngine& operator*() const { return engine_; }
    TTabulaEngine* operator->() const { return &engine_; }

private:
    TTabulaEngine& engine_;
};

// The process's engine, created with the default session on first use.
TTabulaEngine& Engine();
// The default session "Default", used by every data set whose session name is empty.
TTabulaSession& Session();

}  // namespace db
