/*
 * Manages a TCP connection's I/O handler and its life cycle. The connection points at a borrowed
 * or owned handler and registers itself as that handler's work target. Connect creates an owned
 * socket stack when none is set, copies host, port, IP version and time-outs into it, then opens
 * it. Disconnect closes it between status notifications. Time-outs are kept in the client as well
 * as in the handler, so they survive a change of handler.
 */
#include "http/tcp_client.h"

#include "http/net_exceptions.h"

namespace http {

// Disconnects while the handler is still attached, then detaches it; an owned handler is freed
// only afterwards, when ownedHandler_ is destroyed.
TNetTCPConnection::~TNetTCPConnection() {
    DisconnectQuietly();
    if (ioHandler_) ioHandler_->WorkTarget = nullptr;
}

void TNetTCPConnection::SetIOHandler(TNetIOHandler* handler) {
    // Passing the current handler changes nothing; otherwise the reset below would free an owned
    // handler that stays in use.
    if (handler == ioHandler_) return;
    if (ioHandler_) ioHandler_->WorkTarget = nullptr;
    // Any previously owned handler is destroyed here; a handler set through this public path is
    // borrowed.
    ownedHandler_.reset();
    ioHandler_ = handler;
    if (ioHandler_) ioHandler_->WorkTarget = this;
}

void TNetTCPConnection::SetOwnedIOHandler(std::unique_ptr<TNetIOHandler> handler) {
    // Attaches first and takes ownership second; in the reverse order, the reset inside
    // SetIOHandler would destroy the new handler.
    SetIOHandler(handler.get());
    ownedHandler_ = std::move(handler);
}

bool TNetTCPConnection::Connected() { return ioHandler_ && ioHandler_->Connected(); }

void TNetTCPConnection::Disconnect() {
    if (!ioHandler_ || !ioHandler_->Opened()) return;
    DoStatus(TNetStatus::hsDisconnecting);
    // The destructor runs when the scope ends, whether normally or by an exception from Close, so
    // OnDisconnected and the disconnected status follow either way.
    struct Notify {
        TNetTCPConnection& connection;
        ~Notify() {
            connection.DoDisconnected();
            connection.DoStatus(TNetStatus::hsDisconnected);
        }
    } notify{*this};
    ioHandler_->Close();
}

void TNetTCPConnection::DisconnectQuietly() noexcept {
    try {
        Disconnect();
    } catch (...) {
    }
}

void TNetTCPConnection::DoDisconnected() {
    if (OnDisconnected) OnDisconnected(this);
}

int TNetTCPClientCustom::ConnectTimeout() const {
    return IOHandler() ? IOHandler()->ConnectTimeout : connectTimeout_;
}

void TNetTCPClientCustom::SetConnectTimeout(int ms) {
    connectTimeout_ = ms;
    if (IOHandler()) IOHandler()->ConnectTimeout = ms;
}

int TNetTCPClientCustom::ReadTimeout() const { return IOHandler() ? IOHandler()->ReadTimeout : readTimeout_; }

void TNetTCPClientCustom::SetReadTimeout(int ms) {
    readTimeout_ = ms;
    if (IOHandler()) IOHandler()->ReadTimeout = ms;
}

void TNetTCPClientCustom::Connect() {
    if (Connected()) throw ENetAlreadyConnected();
    if (!IOHandler()) {
        // The new stack gets the client's OnStatus as it is now; a later change of OnStatus does
        // not reach it.
        auto handler = std::make_unique<TNetIOHandlerStack>();
        handler->OnStatus = OnStatus;
        SetOwnedIOHandler(std::move(handler));
    }
    TNetIOHandler& handler = *IOHandler();
    handler.Port = Port;
    handler.Host = Host;
    if (auto* socketHandler = dynamic_cast<TNetIOHandlerStack*>(&handler)) socketHandler->IPVersion = IPVersion;
    // A time-out of zero counts as not set, and the handler keeps its own value.
    if (connectTimeout_ > 0) handler.ConnectTimeout = connectTimeout_;
    if (readTimeout_ > 0) handler.ReadTimeout = readTimeout_;
    try {
        handler.Open();
    } catch (...) {
        // A failed open is closed before the exception is rethrown, so the handler is not left
        // half open.
        handler.Close();
        throw;
    }
    DoStatus(TNetStatus::hsConnected);
    if (OnConnected) OnConnected(this);
}

}  // namespace http
