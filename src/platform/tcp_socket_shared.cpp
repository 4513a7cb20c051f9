// What a socket object is on every system; tcp_socket.cpp and
// tcp_socket_win32.cpp talk to the system's sockets.
#include "platform/tcp_socket.h"

namespace platform {

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_), ipv6_(other.ipv6_) { other.fd_ = -1; }

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        ipv6_ = other.ipv6_;
        other.fd_ = -1;
    }
    return *this;
}

}  // namespace platform
