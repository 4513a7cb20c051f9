// The database component: a named connection of a session to a directory
// of table files (local session) or to a database on the server. Data sets
// reach it by name through AcquireDatabase; the ones the session creates for
// them are temporary and belong to the session.
#pragma once

#include "db/engine/data_directory.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/client/session_database.h"

namespace db {

class RemoteLink;
class TDataDirectory;
class TStorageSession;
class TTabulaDBDataSet;
class TTabulaSession;

// "/" and "\" become the platform's path delimiter.
std::string NormalizeDatabaseName(const std::string& name);
// A name holding ":" or a path delimiter, or whose first "." is followed by
// a path delimiter, is a directory path.
bool IsDatabasePath(const std::string& name);

class TTabulaDatabase : public SessionDatabase {
public:
    TTabulaDatabase();
    // Disconnects (closing the data sets that use it) and leaves its session.
    ~TTabulaDatabase() override;
    TTabulaDatabase(const TTabulaDatabase&) = delete;
    TTabulaDatabase& operator=(const TTabulaDatabase&) = delete;

    const std::string& DatabaseName() const override { return databaseName_; }
    // A path is refused unless the database is temporary; the name must be
    // unique in the session.
    void SetDatabaseName(const std::string& name);
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& directory);
    const std::string& RemoteDatabase() const { return remoteDatabase_; }
    void SetRemoteDatabase(const std::string& name);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    bool KeepConnection = true;
    bool KeepTablesOpen = false;

    bool Connected() const { return directoryObject_ != nullptr || remoteConnected_; }
    void SetConnected(bool connected);
    void CloseDatabase() override { SetConnected(false); }

    bool Temporary() const { return temporary_; }
    int ReferenceCount() const { return references_; }

    std::function<void(TTabulaDatabase&)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    // While connected to local files: the session's storage and the open
    // directory.
    TStorageSession& Storage() const;
    TDataDirectory& DataDirectory() const;
    // While connected to a server's database: its handle and the connection.
    bool IsRemote() const { return remoteConnected_; }
    std::uint32_t RemoteHandle() const { return remoteHandle_; }
    RemoteLink& Link() const;
    // The name the server knows the database by: RemoteDatabase, else the
    // database name.
    const std::string& ServerDatabaseName() const { return remoteDatabase_.empty() ? databaseName_ : remoteDatabase_; }

    // Transactions need an open database; this engine has none to offer.
    void StartTransaction();
    void Commit();
    void Rollback();

    // The data sets using the database; they are closed when it closes.
    void AddClient(TTabulaDBDataSet* dataSet);
    void RemoveClient(TTabulaDBDataSet* dataSet);

private:
    friend TTabulaDatabase& AcquireDatabase(TTabulaSession& session, const std::string& databaseName);
    friend void ReleaseDatabase(TTabulaSession& session, TTabulaDatabase& database);
    explicit TTabulaDatabase(bool temporary);

    void Connect();
    void Disconnect();
    void RequireClosed() const;
    void JoinSession();
    void LeaveSession();
    [[noreturn]] void RefuseTransaction() const;

    std::string databaseName_;
    std::string directory_;
    std::string remoteDatabase_;
    std::string sessionName_;
    bool temporary_ = false;
    int references_ = 0;
    TTabulaSession* session_ = nullptr;  // while connected
    TStorageSession* storage_ = nullptr;
    TDataDirectory* directoryObject_ = nullptr;
    bool remoteConnected_ = false;
    std::uint32_t remoteHandle_ = 0;
    std::vector<TTabulaDBDataSet*> clients_;
};

// The session's database of this name, connected, with one more reference;
// a temporary one is created (and freed again when it cannot be opened).
TTabulaDatabase& AcquireDatabase(TTabulaSession& session, const std::string& databaseName);
// One reference fewer; at none, a database without KeepConnection closes,
// and a temporary one is freed.
void ReleaseDatabase(TTabulaSession& session, TTabulaDatabase& database);

}  // namespace db
