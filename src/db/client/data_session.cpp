#include "db/client/data_session.h"

#include <algorithm>

#include "base/text.h"
#include "db/engine/storage_session.h"
#include "db/remote/request_codes.h"

namespace db {
namespace {

// Servers from this version on take KeepTablesOpen with a database open.
constexpr std::int64_t kKeepTablesOpenVersion = 41700;

}  // namespace

TDataSession::TDataSession(TDataEngine& engine, std::string name)
    : engine_(engine), name_(std::move(name)) {}

TDataSession::~TDataSession() { Disconnect(); }

void TDataSession::SetSettings(const SessionSettings& settings) {
    settings_ = settings;
    if (storage_) storage_->SetSessionSettings(settings);
    if (link_) link_->UpdateSettings(remote_, settings_);
}

void TDataSession::SetRemoteSettings(const RemoteSettings& remote) {
    remote_ = remote;
    if (link_) link_->UpdateSettings(remote_, settings_);
}

void TDataSession::AddPassword(const std::string& password) {
    if (std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end()) return;
    passwords_.push_back(password);
    if (storage_) storage_->AddPassword(password);
}

void TDataSession::RemovePassword(const std::string& password) {
    passwords_.erase(std::remove(passwords_.begin(), passwords_.end(), password), passwords_.end());
    if (storage_) storage_->RemovePassword(password);
}

void TDataSession::RemoveAllPasswords() {
    passwords_.clear();
    if (storage_) storage_->RemoveAllPasswords();
}

TStorageSession& TDataSession::Storage() {
    if (!storage_) {
        storage_ = std::make_unique<TStorageSession>(engine_.Settings(), settings_);
        for (const std::string& password : passwords_) storage_->AddPassword(password);
        storage_->OnPassword = [this] { return PasswordCallback && PasswordCallback(); };
    }
    return *storage_;
}

RemoteLink& TDataSession::MakeLink() {
    if (!link_)
        link_ = std::make_unique<RemoteLink>(remote_, settings_, Md5(engine_.Settings().EngineSignature),
                                             engine_.RemoteHooks());
    return *link_;
}

RemoteEvents& TDataSession::Events() { return MakeLink().Events; }

void TDataSession::Connect() { MakeLink().Connect(); }

void TDataSession::Login() {
    RemoteLink& link = MakeLink();
    link.Login();
    link.SendSessionParams();
}

TDataSession::RemoteDatabase* TDataSession::FindRemoteDatabase(const std::string& name) {
    const std::string key = base::Trim(name);
    for (RemoteDatabase& d : remote_databases_)
        if (base::SameText(d.Name, key)) return &d;
    return nullptr;
}

std::uint32_t TDataSession::OpenRemoteDatabase(const std::string& name, bool keepTablesOpen) {
    if (RemoteDatabase* open = FindRemoteDatabase(name)) {
        ++open->References;
        return open->Handle;
    }
    RemoteDatabase database;
    database.Name = base::Trim(name);
    {
        RemoteRequest request(MakeLink(), REQUEST_OPENDATADIR);
        request.Params().AddText(database.Name);
        if (link_->ServerVersion() >= kKeepTablesOpenVersion) request.Params().AddBool(keepTablesOpen);
        ParamReader& reply = request.Exchange();
        database.Handle = reply.U32();
        database.Flag = reply.U8();
    }
    database.References = 1;
    remote_databases_.push_back(database);
    return database.Handle;
}

void TDataSession::CloseRemoteDatabase(const std::string& name) {
    RemoteDatabase* open = FindRemoteDatabase(name);
    if (!open || --open->References > 0) return;
    const std::uint32_t handle = open->Handle;
    remote_databases_.erase(remote_databases_.begin() + (open - remote_databases_.data()));
    try {
        RemoteRequest request(MakeLink(), REQUEST_CLOSEDATADIR);
        request.Params().AddU32(handle);
        request.Exchange();
    } catch (...) {
        // The server frees what its session held when the session ends.
    }
}

int TDataSession::RemoteDatabaseReferences(const std::string& name) const {
    const std::string key = base::Trim(name);
    for (const RemoteDatabase& d : remote_databases_)
        if (base::SameText(d.Name, key)) return d.References;
    return 0;
}

void TDataSession::Disconnect() {
    if (link_) link_->Logout();
}

}  // namespace db
