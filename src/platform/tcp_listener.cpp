/*
 * Opens a listening stream socket, hands out accepted connections as TcpSockets, and turns SIGINT
 * and SIGTERM into a process-wide stop flag. Accept and LocalAddress give results only after a
 * successful Listen; until then they report WSAENOTSOCK or an empty address. Accept waits with
 * poll, so a caller can loop on it with a time-out and check StopRequested between calls.
 */
#include "platform/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {
namespace {

// Written by the signal handler and read by StopRequested; volatile sig_atomic_t makes the
// handler's write visible to the polling loops.
volatile std::sig_atomic_t stopFlag = 0;

extern "C" void OnStopSignal(int) { stopFlag = 1; }

}  // namespace

TcpListener::~TcpListener() { Close(); }

int TcpListener::Listen(const std::string& address, std::uint16_t port, int backlog) {
    // A second Listen first releases the socket of the first.
    Close();
    const bool ipv6 = address.find(':') != std::string::npos;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        if (::inet_pton(AF_INET6, address.c_str(), &a.sin6_addr) != 1) return WSAEINVAL;
        length = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        // An empty address has no ':', so it lands in this branch and binds every IPv4 address.
        if (::inet_pton(AF_INET, address.empty() ? "0.0.0.0" : address.c_str(), &a.sin_addr) != 1)
            return WSAEINVAL;
        length = sizeof a;
    }
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return SocketErrorFromErrno(errno);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd_, backlog) != 0) {
        // The error is taken before Close, because its close call could change errno.
        const int err = SocketErrorFromErrno(errno);
        Close();
        return err;
    }
    return 0;
}

std::string TcpListener::LocalAddress(std::uint16_t& port) const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return "";
    if (storage.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(storage);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    } else {
        const auto& a = reinterpret_cast<const sockaddr_in&>(storage);
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    }
    return text;
}

int TcpListener::Accept(int timeoutMs, TcpSocket& accepted) {
    if (fd_ < 0) return WSAENOTSOCK;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    // A signal that interrupts the wait, such as a stop request, ends it like a time-out, so the
    // caller's loop can check the stop flag.
    if (r < 0) return errno == EINTR ? WSAEWOULDBLOCK : SocketErrorFromErrno(errno);
    if (r == 0) return WSAEWOULDBLOCK;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // The peer may have gone between the poll and the accept.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) return WSAEWOULDBLOCK;
        return SocketErrorFromErrno(errno);
    }
    accepted = TcpSocket::Adopt(fd);
    return 0;
}

void TcpListener::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

void InstallStopRequestHandler() {
    // The zeroed sa_flags leave out SA_RESTART, so the signal interrupts a blocked poll with EINTR
    // instead of resuming it.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopFlag != 0; }

void RequestStop() { stopFlag = 1; }

}  // namespace platform
