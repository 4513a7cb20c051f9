/*
 * Implements the database component: setters that refuse changes while connected, listing with a
 * session found by name, connecting to a server's database or to a local storage directory, and
 * disconnecting that first closes every client data set. AcquireDatabase and ReleaseDatabase count
 * references for data sets. A database the session lacks is created as temporary and handed to the
 * session, and freed again when it cannot be opened or when its last reference goes without
 * KeepConnection. Connected follows directoryObject_ and remoteConnected_, so Connect sets them
 * only once the connection stands, and Disconnect clears them before AfterDisconnect runs.
 */
#include "db/client/tabula_database.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "db/client/client_messages.h"
#include "db/client/data_session.h"
#include "db/client/tabula_dataset.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_session.h"
#include "db/engine/engine_error.h"
#include "db/engine/storage_session.h"

namespace db {

std::string NormalizeDatabaseName(const std::string& name) { return base::NormalizePathDelimiters(name); }

bool IsDatabasePath(const std::string& name) {
    // For example, "C:x" and "data/x" are paths, and so is "./data" (first dot at 0, delimiter
    // after it), while "my.db" is not.
    if (name.find(':') != std::string::npos || name.find(base::PathDelim) != std::string::npos) return true;
    const std::size_t dot = name.find('.');
    // The bounds test keeps the index inside the string when the name ends with its first dot.
    return dot != std::string::npos && dot + 1 < name.size() && name[dot + 1] == base::PathDelim;
}



TTabulaDatabase::TTabulaDatabase() = default;

TTabulaDatabase::TTabulaDatabase(bool temporary) : temporary_(temporary) {}

TTabulaDatabase::~TTabulaDatabase() {
    // Disconnect can throw from the callbacks or the server request; LeaveSession below still
    // runs, so the session drops its pointer to this object.
    try {
        Disconnect();
    } catch (...) {
        // Nobody is left to tell.
    }
    LeaveSession();
}

void TTabulaDatabase::SetDatabaseName(const std::string& name) {
    const std::string normalized = NormalizeDatabaseName(name);
    // An unchanged name returns before RequireClosed, so it may be set again on an open database.
    if (normalized == databaseName_) return;
    RequireClosed();
    // Paths are taken only for temporary databases and for names IsMemoryDatabase accepts.
    if (!temporary_ && IsDatabasePath(normalized) && !IsMemoryDatabase(normalized))
        throw EDatabaseError(base::Format(messages::kDatabaseNameInvalid, {normalized}));
    if (!normalized.empty()) {
        // With no such session yet, uniqueness is not checked here.
        TTabulaSession* session = Engine().FindSession(sessionName_.empty() ? Session().SessionName() : sessionName_);
        const SessionDatabase* holder = session ? session->LookupDatabase(normalized) : nullptr;
        // The database already listed under this name is no conflict with itself.
        if (holder && holder != this)
            throw EDatabaseError(base::Format(messages::kDatabaseNameExists, {normalized}));
    }
    databaseName_ = normalized;
    // Relists under the new name; with an empty name the database is only unlisted.
    JoinSession();
}

void TTabulaDatabase::SetDirectory(const std::string& directory) {
    const std::string normalized = NormalizeDatabaseName(directory);
    if (normalized == directory_) return;
    RequireClosed();
    directory_ = normalized;
}

void TTabulaDatabase::SetRemoteDatabase(const std::string& name) {
    const std::string normalized = NormalizeDatabaseName(name);
    if (normalized == remoteDatabase_) return;
    RequireClosed();
    remoteDatabase_ = normalized;
}

void TTabulaDatabase::SetSessionName(const std::string& name) {
    if (name == sessionName_) return;
    RequireClosed();
    // LeaveSession finds the session through sessionName_, so it must run before the name changes.
    LeaveSession();
    sessionName_ = name;
    JoinSession();
}

// The database is listed with the session it names, when that exists.
void TTabulaDatabase::JoinSession() {
    if (temporary_) return;  // the session listed it when it adopted it
    // Dropping any earlier listing first keeps a renamed database from being listed twice.
    LeaveSession();
    if (databaseName_.empty()) return;
    if (TTabulaSession* session = sessionName_.empty() ? &Session() : Engine().FindSession(sessionName_))
        session->RegisterDatabase(this);
}

// Looked up by name: a session freed meanwhile is not touched.
void TTabulaDatabase::LeaveSession() {
    if (TTabulaSession* session = sessionName_.empty() ? &Session() : Engine().FindSession(sessionName_))
        session->UnregisterDatabase(this);
}

void TTabulaDatabase::RequireClosed() const {
    if (Connected()) throw EDatabaseError(messages::kDatabaseOpen);
}

void TTabulaDatabase::SetConnected(bool connected) {
    // Connect and Disconnect run only on a real change of state.
    if (connected == Connected()) return;
    if (connected)
        Connect();
    else
        Disconnect();
}

void TTabulaDatabase::Connect() {
    // BeforeConnect runs before the name check, so it can still supply the name.
    if (BeforeConnect) BeforeConnect(*this);
    if (databaseName_.empty() && !temporary_) throw EDatabaseError(messages::kDatabaseNameMissing);
    TTabulaSession& session = Engine().SessionForName(sessionName_);
    session.SetActive(true);
    TDataSession& data = *session.DataSession();
    if (data.IsRemote()) {
        // The server opens the database by ServerDatabaseName; directoryObject_ stays null, and
        // Connected holds through remoteConnected_.
        remoteHandle_ = data.OpenRemoteDatabase(ServerDatabaseName(), KeepTablesOpen);
        remoteConnected_ = true;
        session_ = &session;
        if (AfterConnect) AfterConnect(*this);
        return;
    }
    TStorageSession& storage = data.Storage();
    // The storage session keeps one directory object per path, shared by
    // every database that names it; the name "Memory" gives the in-memory
    // database, whatever the directory.
    directoryObject_ = &storage.OpenDirectory(databaseName_, directory_);
    storage_ = &storage;
    session_ = &session;
    if (AfterConnect) AfterConnect(*this);
}

void TTabulaDatabase::Disconnect() {
    if (!Connected()) return;
    if (BeforeDisconnect) BeforeDisconnect(*this);
    // Iterating a copy keeps the loop valid if a client's closing changes clients_.
    const std::vector<TTabulaDBDataSet*> clients = clients_;
    for (TTabulaDBDataSet* client : clients) client->DatabaseClosing(*this);
    clients_.clear();
    // Clients stop holding references when told of the closing, so the count starts again from
    // zero.
    references_ = 0;
    if (remoteConnected_) {
        remoteConnected_ = false;
        // The data session is looked up again; without one, no close request is sent.
        if (TDataSession* data = session_ ? session_->DataSession() : nullptr) data->CloseRemoteDatabase(ServerDatabaseName());
    }
    directoryObject_ = nullptr;
    storage_ = nullptr;
    session_ = nullptr;
    if (AfterDisconnect) AfterDisconnect(*this);
}

RemoteLink& TTabulaDatabase::Link() const {
    // Only a remote connection has a link; a local or closed database throws kDatabaseClosed.
    TDataSession* data = remoteConnected_ && session_ ? session_->DataSession() : nullptr;
    if (!data || !data->Link()) throw EDatabaseError(messages::kDatabaseClosed);
    return *data->Link();
}

TStorageSession& TTabulaDatabase::Storage() const {
    if (!storage_) throw EDatabaseError(messages::kDatabaseClosed);
    return *storage_;
}

TDataDirectory& TTabulaDatabase::DataDirectory() const {
    if (!directoryObject_) throw EDatabaseError(messages::kDatabaseClosed);
    return *directoryObject_;
}

void TTabulaDatabase::RefuseTransaction() const {
    // A closed database reports kDatabaseClosed; an open one always gets the TABULA_SQLEXEC engine
    // error naming it.
    if (!Connected()) throw EDatabaseError(messages::kDatabaseClosed);
    EngineErrorContext context;
    context.Message = "Transactions are not supported";
    context.Database = databaseName_;
    throw ETabulaEngineError(TABULA_SQLEXEC, context);
}

void TTabulaDatabase::StartTransaction() { RefuseTransaction(); }
void TTabulaDatabase::Commit() { RefuseTransaction(); }
void TTabulaDatabase::Rollback() { RefuseTransaction(); }

void TTabulaDatabase::AddClient(TTabulaDBDataSet* dataSet) {
    // A data set already listed is not added twice.
    if (std::find(clients_.begin(), clients_.end(), dataSet) == clients_.end()) clients_.push_back(dataSet);
}

void TTabulaDatabase::RemoveClient(TTabulaDBDataSet* dataSet) {
    // Removes every occurrence; an unlisted data set is a no-op.
    clients_.erase(std::remove(clients_.begin(), clients_.end(), dataSet), clients_.end());
}

TTabulaDatabase& AcquireDatabase(TTabulaSession& session, const std::string& databaseName) {
    session.SetActive(true);
    const std::string name = NormalizeDatabaseName(databaseName);
    // A listed database that is not a TTabulaDatabase counts as none, and a temporary one is made.
    TTabulaDatabase* database = dynamic_cast<TTabulaDatabase*>(session.LookupDatabase(name));
    bool created = false;
    if (!database) {
        auto temporary = std::unique_ptr<TTabulaDatabase>(new TTabulaDatabase(true));
        temporary->sessionName_ = session.SessionName();
        temporary->databaseName_ = name;
        // In a remote session the name goes to the server as the remote database; locally a path
        // becomes the directory, else the directory stays empty.
        if (session.SessionType() == stRemote)
            temporary->remoteDatabase_ = name;
        else if (IsDatabasePath(name) && !IsMemoryDatabase(name))
            temporary->directory_ = name;
        // KeepConnection is taken from the session's KeepConnections when the database is created.
        temporary->KeepConnection = session.KeepConnections;
        database = temporary.get();
        // The session owns it from here; the raw pointer stays usable while the session keeps it.
        session.AdoptTemporaryDatabase(std::move(temporary));
        created = true;
    }
    try {
        database->SetConnected(true);
    } catch (...) {
        // Only a database made by this call is freed; one found in the session keeps its state.
        if (created) session.FreeTemporaryDatabase(database);
        throw;
    }
    // A reference is counted only after the connection succeeds.
    ++database->references_;
    return *database;
}

void ReleaseDatabase(TTabulaSession& session, TTabulaDatabase& database) {
    // Extra releases cannot drive the count below zero.
    if (database.references_ > 0) --database.references_;
    // With KeepConnection the database stays open at zero references, even a temporary one.
    if (database.references_ > 0 || database.KeepConnection) return;
    if (database.Temporary())
        session.FreeTemporaryDatabase(&database);
    else
        database.SetConnected(false);
}

}  // namespace db
