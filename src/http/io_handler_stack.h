// The socket I/O handler: one IPv4 or IPv6 TCP socket under the buffered handler,
// connected with an optional connect time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "http/io_handler.h"
#include "platform/tcp_socket.h"

namespace http {

enum class TNetIPVersion { Net_IPv4, Net_IPv6 };

// IPv6 for an IPv6 address in its text form, IPv4 for anything else (a host
// name is looked up in the IPv4 family).
TNetIPVersion IPVersionOfAddress(const std::string& address);

class TNetIOHandlerStack : public TNetIOHandler {
public:
    std::string BoundIP;
    int BoundPort = 0;
    int BoundPortMin = 0;
    int BoundPortMax = 0;
    TNetIPVersion IPVersion = TNetIPVersion::Net_IPv4;
    bool UseNagle = true;

    std::function<void()> OnBeforeBind;
    std::function<void()> OnAfterBind;

    // Opens the handler and, with a host and a port, connects the socket.
    void Open() override;

    // Addresses read back after the connect.
    std::string LocalIP, PeerIP;
    std::uint16_t LocalPort = 0, PeerPort = 0;

protected:
    bool SocketAllocated() const override { return socket_.Allocated(); }
    int WaitReadable(int timeoutMs) override;
    std::int64_t Receive(void* buffer, std::int64_t size) override;
    std::int64_t Send(const void* buffer, std::int64_t size) override;
    void CloseSocket() override { socket_.Close(); }

private:
    void BindSocket();
    std::string ResolveHost();
    void ConnectWithTimeout(const std::string& address, std::uint16_t port, int timeoutMs);

    platform::TcpSocket socket_;
};

}  // namespace http
