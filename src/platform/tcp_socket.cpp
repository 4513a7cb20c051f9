/*
 * Implements TcpSocket and the address helpers on POSIX sockets, turning every errno into a
 * Windows socket error number through SocketErrorFromErrno. ToSockAddr turns address text into a
 * sockaddr, with a ':' choosing IPv6, and FromSockAddr turns it back into text with a host-order
 * port. A non-blocking connect takes two calls: ConnectStart switches the descriptor to
 * non-blocking mode, and ConnectWait switches it back once the connect has finished. Calls
 * interrupted by a signal are retried, except the connect start, which reports the attempt as
 * under way.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// An address of either family; the text decides which.
struct SockAddr {
    sockaddr_storage storage{};
    socklen_t length = 0;
    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&storage); }
};

// Returns false when the text is not a numeric address of the chosen family; out.length is set
// either way, so callers must check the result.
bool ToSockAddr(const std::string& text, std::uint16_t port, SockAddr& out) {
    out = SockAddr();
    if (text.find(':') != std::string::npos) {
        auto& a = reinterpret_cast<sockaddr_in6&>(out.storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        out.length = sizeof a;
        return ::inet_pton(AF_INET6, text.c_str(), &a.sin6_addr) == 1;
    }
    auto& a = reinterpret_cast<sockaddr_in&>(out.storage);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    out.length = sizeof a;
    return ::inet_pton(AF_INET, text.c_str(), &a.sin_addr) == 1;
}

// Any family other than IPv6 is read as IPv4; the port comes back in host order.
std::string FromSockAddr(const sockaddr* a, std::uint16_t& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(a);
        ::inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
        port = ntohs(a6->sin6_port);
    } else {
        const auto* a4 = reinterpret_cast<const sockaddr_in*>(a);
        ::inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
        port = ntohs(a4->sin_port);
    }
    return text;
}

int ResolveHost(const std::string& host, int family, std::string& address) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // An empty host fails without a lookup; only the first result is used, and its port is
    // dropped.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return WSAHOST_NOT_FOUND;
    std::uint16_t ignored;
    address = FromSockAddr(result->ai_addr, ignored);
    ::freeaddrinfo(result);
    return 0;
}

int PollFor(int fd, short events, int timeoutMs, short& revents) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        // An interrupted poll is retried; any other failure comes back as a negated socket error,
        // otherwise the count of ready descriptors, 0 or 1.
        if (r < 0 && errno == EINTR) continue;
        revents = p.revents;
        return r < 0 ? -SocketErrorFromErrno(errno) : r;
    }
}

}  // namespace

// Each listed errno maps to its Windows counterpart, and several can share one: EAGAIN and
// EINPROGRESS both become WSAEWOULDBLOCK, the code Windows gives for a connect under way. An
// unlisted value v becomes 10000 + v, so 5 gives 10005.
int SocketErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return 10014;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return 10037;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return 10052;
    case ECONNABORTED: return WSAECONNABORTED;
    // A send to a closed peer fails with EPIPE under MSG_NOSIGNAL and is reported like a reset
    // connection.
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return 10000 + err;
    }
}

bool IsIPv6Address(const std::string& text) {
    in6_addr ignored;
    return ::inet_pton(AF_INET6, text.c_str(), &ignored) == 1;
}

int ResolveHostIPv4(const std::string& host, std::string& address) { return ResolveHost(host, AF_INET, address); }

int ResolveHostIPv6(const std::string& host, std::string& address) { return ResolveHost(host, AF_INET6, address); }

std::uint16_t ResolveServicePort(const std::string& service) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // The service is looked up for IPv4 only; an empty or unknown name gives 0.
    if (service.empty() || ::getaddrinfo(nullptr, service.c_str(), &hints, &result) != 0 || !result)
        return 0;
    const std::uint16_t port = ntohs(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_port);
    ::freeaddrinfo(result);
    return port;
}

int TcpSocket::Open(bool ipv6) {
    // Any earlier descriptor is closed first; ipv6_ later decides which any-address Bind uses.
    Close();
    ipv6_ = ipv6;
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd_ < 0 ? SocketErrorFromErrno(errno) : 0;
}

int TcpSocket::Bind(const std::string& address, std::uint16_t port) {
    SockAddr a;
    const std::string any = ipv6_ ? "::" : "0.0.0.0";
    // An empty address binds every address of the family opened, "::" for IPv6.
    if (!ToSockAddr(address.empty() ? any : address, port, a)) return WSAEINVAL;
    return ::bind(fd_, a.Get(), a.length) == 0 ? 0 : SocketErrorFromErrno(errno);
}

int TcpSocket::SetNoDelay(bool noDelay) {
    const int on = noDelay ? 1 : 0;
    return ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 ? 0 : SocketErrorFromErrno(errno);
}

int TcpSocket::Connect(const std::string& address, std::uint16_t port) {
    SockAddr a;
    if (fd_ < 0) return WSAENOTSOCK;
    if (!ToSockAddr(address, port, a)) return WSAEADDRNOTAVAIL;
    for (;;) {
        if (::connect(fd_, a.Get(), a.length) == 0) return 0;
        if (errno == EINTR) continue;
        return SocketErrorFromErrno(errno);
    }
}

int TcpSocket::ConnectStart(const std::string& address, std::uint16_t port) {
    SockAddr a;
    if (fd_ < 0) return WSAENOTSOCK;
    if (!ToSockAddr(address, port, a)) return WSAEADDRNOTAVAIL;
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    const int r = ::connect(fd_, a.Get(), a.length);
    // A connect that completes at once leaves err at 0, restores the old flags and returns 0.
    const int err = r == 0 ? 0 : errno;
    // While the connect is under way the socket stays non-blocking until ConnectWait restores it;
    // EINTR counts as under way because the connect continues in the background.
    if (err == EINPROGRESS || err == EINTR) return WSAEWOULDBLOCK;
    ::fcntl(fd_, F_SETFL, flags);
    return SocketErrorFromErrno(err);
}

int TcpSocket::ConnectWait(int timeoutMs) {
    if (fd_ < 0) return WSAENOTSOCK;
    short revents = 0;
    const int r = PollFor(fd_, POLLOUT, timeoutMs, revents);
    if (r < 0) return -r;
    // On a time-out the socket stays non-blocking, so ConnectWait can be called again.
    if (r == 0) return WSAEWOULDBLOCK;
    // SO_ERROR holds the connect's outcome, 0 on success; blocking mode is restored in both cases.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return SocketErrorFromErrno(err);
}

int TcpSocket::WaitReadable(int timeoutMs) {
    if (fd_ < 0) return -WSAENOTSOCK;
    short revents = 0;
    const int r = PollFor(fd_, POLLIN, timeoutMs, revents);
    // A hang-up or error also makes poll report the descriptor, which gives 1, so the next Receive
    // sees the close or the failure.
    return r < 0 ? r : (r > 0 ? 1 : 0);
}

long TcpSocket::Receive(void* buffer, std::size_t size, int& error) {
    error = 0;
    if (fd_ < 0) { error = WSAENOTSOCK; return -1; }
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        error = SocketErrorFromErrno(errno);
        return -1;
    }
}

long TcpSocket::Send(const void* buffer, std::size_t size, int& error) {
    error = 0;
    if (fd_ < 0) { error = WSAENOTSOCK; return -1; }
    for (;;) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the call fails with EPIPE
        // instead.
        const ssize_t n = ::send(fd_, buffer, size, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        error = SocketErrorFromErrno(errno);
        return -1;
    }
}

std::string TcpSocket::LocalAddress(std::uint16_t& port) const {
    SockAddr a;
    socklen_t len = sizeof a.storage;
    port = 0;
    // When the socket is not open or getsockname fails, the result is "" with port 0.
    if (fd_ < 0 || ::getsockname(fd_, a.Get(), &len) != 0) return "";
    return FromSockAddr(a.Get(), port);
}

std::string TcpSocket::PeerAddress(std::uint16_t& port) const {
    SockAddr a;
    socklen_t len = sizeof a.storage;
    port = 0;
    if (fd_ < 0 || ::getpeername(fd_, a.Get(), &len) != 0) return "";
    return FromSockAddr(a.Get(), port);
}

void TcpSocket::Close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
    // Marking the object closed makes a second Close, such as the destructor's, do nothing.
    fd_ = -1;
}

}  // namespace platform
