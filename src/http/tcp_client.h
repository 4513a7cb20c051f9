// The TCP client component: a connection that owns (or borrows) its I/O
// handler, with host, port and the two time-outs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "http/io_handler_stack.h"
#include "http/net_component.h"

namespace http {

class TNetTCPConnection : public TNetComponent {
public:
    TNetTCPConnection() = default;
    ~TNetTCPConnection() override;
    TNetTCPConnection(const TNetTCPConnection&) = delete;
    TNetTCPConnection& operator=(const TNetTCPConnection&) = delete;

    TNetIOHandler* IOHandler() const { return ioHandler_; }
    // A handler set from outside is not owned; one the client made is freed.
    void SetIOHandler(TNetIOHandler* handler);

    std::function<void(TNetComponent*)> OnDisconnected;

    bool Connected();
    // Closes the handler; the disconnected notification runs even when the
    // close itself fails.
    void Disconnect();

protected:
    // Disconnect for the paths that are already failing or ending: a failure
    // to close changes nothing there.
    void DisconnectQuietly() noexcept;
    void SetOwnedIOHandler(std::unique_ptr<TNetIOHandler> handler);
    // Runs after the handler was closed (OnDisconnected, then subclass work).
    virtual void DoDisconnected();

private:
    TNetIOHandler* ioHandler_ = nullptr;
    std::unique_ptr<TNetIOHandler> ownedHandler_;
};

class TNetTCPClientCustom : public TNetTCPConnection {
public:
    std::string Host;
    int Port = 0;
    TNetIPVersion IPVersion = TNetIPVersion::Net_IPv4;

    std::function<void(TNetComponent*)> OnConnected;

    int ConnectTimeout() const;
    void SetConnectTimeout(int ms);
    int ReadTimeout() const;
    void SetReadTimeout(int ms);

    void Connect();

private:
    int connectTimeout_ = 0;
    int readTimeout_ = 0;
};

}  // namespace http
