// A listening TCP socket for servers: bound to an address and port (port 0
// picks a free one), handing out accepted connections as TcpSockets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/tcp_socket.h"

namespace platform {

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds and listens; address "" is every IPv4 address, an address with
    // ":" an IPv6 one. Returns 0 or a Windows socket error number.
    int Listen(const std::string& address, std::uint16_t port, int backlog = 64);
    bool Listening() const { return fd_ >= 0; }
    // The address and port actually bound (the real port after port 0).
    std::string LocalAddress(std::uint16_t& port) const;

    // Waits at most timeoutMs for a connection: 0 with the connection in
    // accepted, WSAEWOULDBLOCK when the time ran out, else the failure.
    int Accept(int timeoutMs, TcpSocket& accepted);

    void Close();

private:
    int fd_ = -1;
};

// SIGINT and SIGTERM ask the process to stop: once installed they no longer
// end it but set a flag that the server's loops poll.
void InstallStopRequestHandler();
bool StopRequested();
// Sets the same flag from inside the program (tests, fatal start-up errors).
void RequestStop();

}  // namespace platform
