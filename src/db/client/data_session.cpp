#include "db/client/data_session.h"

#include <algorithm>

#include "db/engine/storage_session.h"

namespace db {
namespace {

// A connect to a server that does not answer at all gives up after this
// long, as a blocking connect does on the desktops the product runs on.
constexpr int kConnectTimeLimitMs = 21000;

// Neither a host nor an address to connect to.
constexpr int kNoAddressSpecified = 10039;  // destination address required

}  // namespace

TDataSession::TDataSession(TDataEngine& engine, std::string name)
    : engine_(engine), name_(std::move(name)) {}

TDataSession::~TDataSession() { Disconnect(); }

void TDataSession::SetSettings(const SessionSettings& settings) {
    settings_ = settings;
    if (storage_) storage_->SetSessionSettings(settings);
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

void TDataSession::Connect() {
    last_socket_error_ = OpenConnection();
    if (last_socket_error_ != 0) {
        Disconnect();
        RaiseRemoteError(TABULA_REMOTECONNECT);
    }
    // The server is reachable, but this client does not speak the server's
    // session protocol (connect request, key set-up, login), so no session
    // can be set up on it: give the server up as one that cannot be used.
    Disconnect();
    RaiseRemoteError(TABULA_REMOTECONNECT);
}

void TDataSession::Disconnect() {
    socket_.Close();
}

int TDataSession::OpenConnection() {
    std::string address;
    if (const int error = ResolveServerAddress(address)) return error;
    const std::uint16_t port = ServerPort();
    if (port == 0) return platform::WSAEADDRNOTAVAIL;
    if (const int error = socket_.Open()) return error;
    int error = socket_.ConnectStart(address, port);
    if (error == platform::WSAEWOULDBLOCK) error = socket_.ConnectWait(kConnectTimeLimitMs);
    return error == platform::WSAEWOULDBLOCK ? platform::WSAETIMEDOUT : error;
}

// A host name wins over the address and is looked up; a name that does not
// resolve fails here, without connecting anywhere. The address is read only
// as dotted IPv4 text.
int TDataSession::ResolveServerAddress(std::string& address) const {
    if (!remote_.Host.empty()) return platform::ResolveHostIPv4(remote_.Host, address);
    if (remote_.Address.empty()) return kNoAddressSpecified;
    if (!platform::IsDottedIPv4(remote_.Address)) return platform::WSAEADDRNOTAVAIL;
    address = remote_.Address;
    return 0;
}

// A service name wins over the port; an unknown one gives port 0, as does a
// port outside 1 to 65535.
std::uint16_t TDataSession::ServerPort() const {
    if (!remote_.Service.empty()) return platform::ResolveServicePort(remote_.Service);
    return remote_.Port > 0 && remote_.Port <= 65535 ? static_cast<std::uint16_t>(remote_.Port) : 0;
}

void TDataSession::RaiseRemoteError(std::uint16_t code) const {
    EngineErrorContext context;
    context.Server = remote_.ServerName();
    context.User = remote_.User;
    context.SocketError = last_socket_error_;
    throw ETabulaEngineError(code, std::move(context));
}

}  // namespace db
