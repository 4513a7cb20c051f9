/*
 * Keeps a session's settings and table passwords and passes them on to the table storage and the
 * remote link, each of which is made only on first use. Changes made before that are stored here
 * and handed over when the object is built. Changes made afterwards go straight to whichever of
 * the two already exists.
 */
#include "db/client/data_session.h"

#include <algorithm>

#include "db/engine/storage_session.h"

namespace db {

TDataSession::TDataSession(TDataEngine& engine, std::string name)
    : engine_(engine), name_(std::move(name)) {}

TDataSession::~TDataSession() { Disconnect(); }

void TDataSession::SetSettings(const SessionSettings& settings) {
    settings_ = settings;
    // The storage and the link hear of a change only if they already exist; one made later reads
    // settings_ when it is built.
    if (storage_) storage_->SetSessionSettings(settings);
    if (link_) link_->UpdateSettings(remote_, settings_);
}

void TDataSession::SetRemoteSettings(const RemoteSettings& remote) {
    remote_ = remote;
    if (link_) link_->UpdateSettings(remote_, settings_);
}

void TDataSession::AddPassword(const std::string& password) {
    // A duplicate is ignored, so the storage is never given the same password twice from here.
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
        // Reports false when no PasswordCallback is set; PasswordCallback is read at call time, so
        // it may be set after the storage is made.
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

void TDataSession::Disconnect() {
    if (link_) link_->Logout();
}

}  // namespace db
