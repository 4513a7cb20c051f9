// Windows Sockets 2, bound by name from WS2_32.DLL when first needed; the
// program is never linked against it. Until the library is loaded (or when
// it cannot be), every call fails with WSANOTINITIALISED (10093).
#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <mutex>

namespace platform {
namespace {

// Returned by calls that need the library when it could not be loaded or started.
constexpr int kNotInitialised = 10093;

// Entry points looked up by name at run time. ready is true only when every one was found and
// WSAStartup succeeded; when it is false, the pointers may be partly filled.
struct Winsock {
    bool ready = false;
    decltype(&::WSAStartup) WSAStartup = nullptr;
    decltype(&::WSAGetLastError) WSAGetLastError = nullptr;
    decltype(&::socket) socket = nullptr;
    decltype(&::bind) bind = nullptr;
    decltype(&::connect) connect = nullptr;
    decltype(&::setsockopt) setsockopt = nullptr;
    decltype(&::getsockopt) getsockopt = nullptr;
    decltype(&::ioctlsocket) ioctlsocket = nullptr;
    decltype(&::select) select = nullptr;
    decltype(&::recv) recv = nullptr;
    decltype(&::send) send = nullptr;
    decltype(&::getsockname) getsockname = nullptr;
    decltype(&::getpeername) getpeername = nullptr;
    decltype(&::shutdown) shutdown = nullptr;
    decltype(&::closesocket) closesocket = nullptr;
    decltype(&::getaddrinfo) getaddrinfo = nullptr;
    decltype(&::freeaddrinfo) freeaddrinfo = nullptr;
    decltype(&::getnameinfo) getnameinfo = nullptr;

    // Valid only once ready, since WSAGetLastError may still be null before then.
    int LastError() const { return WSAGetLastError(); }
};

template <typename F>
bool Bind(HMODULE library, const char* name, F& into) {
    // GetProcAddress returns a generic procedure pointer; the cast through void* stores it as the
    // exact function type of the field.
    into = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    return into != nullptr;
}

// Loaded once per process and kept for its lifetime, as the start-up is.
const Winsock& Library() {
    static Winsock ws;
    static std::once_flag once;
    // call_once makes concurrent first callers wait for a single load; a failed load is not
    // retried, so ready stays false for the life of the process.
    std::call_once(once, [] {
        HMODULE library = ::LoadLibraryA("WS2_32.DLL");
        if (!library) return;
        // The && chain stops at the first name not found, leaving the later fields null.
        const bool all = Bind(library, "WSAStartup", ws.WSAStartup) &&
                         Bind(library, "WSAGetLastError", ws.WSAGetLastError) && Bind(library, "socket", ws.socket) &&
                         Bind(library, "bind", ws.bind) && Bind(library, "connect", ws.connect) &&
                         Bind(library, "setsockopt", ws.setsockopt) && Bind(library, "getsockopt", ws.getsockopt) &&
                         Bind(library, "ioctlsocket", ws.ioctlsocket) && Bind(library, "select", ws.select) &&
                         Bind(library, "recv", ws.recv) && Bind(library, "send", ws.send) &&
                         Bind(library, "getsockname", ws.getsockname) &&
                         Bind(library, "getpeername", ws.getpeername) && Bind(library, "shutdown", ws.shutdown) &&
                         Bind(library, "closesocket", ws.closesocket) &&
                         Bind(library, "getaddrinfo", ws.getaddrinfo) &&
                         Bind(library, "freeaddrinfo", ws.freeaddrinfo) &&
                         Bind(library, "getnameinfo", ws.getnameinfo);
        WSADATA data;
        // Version 2.2 is requested, and WSAStartup runs only when every name was bound.
        ws.ready = all && ws.WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ws;
}

// Network byte order without the library's own helpers (it is not linked).
u_short NetOrder(std::uint16_t port) { return static_cast<u_short>((port >> 8) | ((port & 0xFF) << 8)); }
// Swaps the two bytes, the same operation as NetOrder: on a little-endian host, port 80 (0x0050)
// is stored as 0x5000 and read back as 80.
std::uint16_t HostOrder(u_short port) { return static_cast<std::uint16_t>((port >> 8) | ((port & 0xFF) << 8)); }

// A negative field means no socket and becomes INVALID_SOCKET.
SOCKET Handle(int fd) { return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd); }

struct SockAddr {
    sockaddr_storage storage{};
    // An int, because the Windows socket calls take their lengths as int.
    int length = 0;
    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&storage); }
};

// Numeric address text to an address; the text decides the family.
bool ToSockAddr(const Winsock& ws, const std::string& text, std::uint16_t port, SockAddr& out) {
    out = SockAddr();
    addrinfo hints{};
    // Text with ':' is parsed as IPv6 and any other text as IPv4; AI_NUMERICHOST keeps getaddrinfo
    // from looking names up.
    hints.ai_family = text.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    if (hints.ai_family == AF_INET && !IsDottedIPv4(text)) return false;
    addrinfo* result = nullptr;
    if (ws.getaddrinfo(text.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    // No service is given to getaddrinfo, so the port is written afterwards, in network order.
    std::memcpy(&out.storage, result->ai_addr, result->ai_addrlen);
    out.length = static_cast<int>(result->ai_addrlen);
    ws.freeaddrinfo(result);
    if (out.storage.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(out.storage).sin6_port = NetOrder(port);
    else reinterpret_cast<sockaddr_in&>(out.storage).sin_port = NetOrder(port);
    return true;
}

std::string FromSockAddr(const Winsock& ws, const sockaddr* a, int length, std::uint16_t& port) {
    char text[NI_MAXHOST] = {};
    // Gives numeric text only, with no reverse lookup; on failure the result is "" and port keeps
    // its value.
    if (ws.getnameinfo(a, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return "";
    port = a->sa_family == AF_INET6 ? HostOrder(reinterpret_cast<const sockaddr_in6*>(a)->sin6_port)
                                    : HostOrder(reinterpret_cast<const sockaddr_in*>(a)->sin_port);
    return text;
}

int ResolveHost(const std::string& host, int family, std::string& address) {
    const Winsock& ws = Library();
    if (!ws.ready) return kNotInitialised;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // An empty host fails without a lookup; the first address of the family is taken, and its port
    // is dropped.
    if (host.empty() || ws.getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return WSAHOST_NOT_FOUND;
    std::uint16_t ignored;
    address = FromSockAddr(ws, result->ai_addr, static_cast<int>(result->ai_addrlen), ignored);
    ws.freeaddrinfo(result);
    return 0;
}

// 1 ready, 0 time ran out, or minus the socket error.
int WaitFor(const Winsock& ws, SOCKET s, bool write, int timeoutMs, bool* failed = nullptr) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(s, &errors);
    // Milliseconds are split into seconds and microseconds: 2500 gives 2 seconds and 500000
    // microseconds. A negative time-out passes no limit, so select waits until the socket is
    // ready.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Windows select ignores its first argument. For a connect, write readiness means connected
    // and the error set means failed, which is how Windows reports a failed non-blocking connect.
    const int r = ws.select(0, write ? nullptr : &set, write ? &set : nullptr, write ? &errors : nullptr,
                            timeoutMs < 0 ? nullptr : &limit);
    if (r == SOCKET_ERROR) return -ws.LastError();
    // select leaves in each set only the sockets that became ready, so s still being in errors
    // means the connect failed.
    if (failed) *failed = write && errors.fd_count > 0 && errors.fd_array[0] == s;
    return r > 0 ? 1 : 0;
}

}  // namespace

// On Windows the socket calls report Windows socket numbers already; errno
// values reach here only from the C run-time.
int SocketErrorFromErrno(int err) { return err == 0 ? 0 : 10000 + err; }

bool IsIPv6Address(const std::string& text) {
    const Winsock& ws = Library();
    SockAddr ignored;
    // Requiring ':' keeps IPv4 text from counting; the rest is the same numeric parse that Connect
    // and Bind use, and any text gives false while the library is not ready.
    return ws.ready && text.find(':') != std::string::npos && ToSockAddr(ws, text, 0, ignored);
}

int ResolveHostIPv4(const std::string& host, std::string& address) { return ResolveHost(host, AF_INET, address); }

int ResolveHostIPv6(const std::string& host, std::string& address) { return ResolveHost(host, AF_INET6, address); }

std::uint16_t ResolveServicePort(const std::string& service) {
    const Winsock& ws = Library();
    // An empty name or an unusable library gives 0 without a lookup.
    if (!ws.ready || service.empty()) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (ws.getaddrinfo(nullptr, service.c_str(), &hints, &result) != 0 || !result) return 0;
    const std::uint16_t port = HostOrder(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_port);
    ws.freeaddrinfo(result);
    return port;
}

int TcpSocket::Open(bool ipv6) {
    Close();
    const Winsock& ws = Library();
    // Close above runs before the library check, so a failed Open still releases an earlier
    // socket.
    if (!ws.ready) return kNotInitialised;
    ipv6_ = ipv6;
    const SOCKET s = ws.socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return ws.LastError();
    // Socket handles are small kernel handle values; they fit the field.
    fd_ = static_cast<int>(s);
    return 0;
}

int TcpSocket::Bind(const std::string& address, std::uint16_t port) {
    const Winsock& ws = Library();
    if (fd_ < 0) return WSAENOTSOCK;
    SockAddr a;
    const std::string any = ipv6_ ? "::" : "0.0.0.0";
    // An empty address binds every address of the family opened; text that does not parse gives
    // WSAEINVAL.
    if (!ToSockAddr(ws, address.empty() ? any : address, port, a)) return WSAEINVAL;
    return ws.bind(Handle(fd_), a.Get(), a.length) == 0 ? 0 : ws.LastError();
}

int TcpSocket::SetNoDelay(bool noDelay) {
    const Winsock& ws = Library();
    if (fd_ < 0) return WSAENOTSOCK;
    const BOOL on = noDelay ? TRUE : FALSE;
    return ws.setsockopt(Handle(fd_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) == 0
               ? 0
               : ws.LastError();
}

int TcpSocket::Connect(const std::string& address, std::uint16_t port) {
    const Winsock& ws = Library();
    if (fd_ < 0) return WSAENOTSOCK;
    SockAddr a;
    // Only numeric addresses are accepted; a host name must first be resolved with ResolveHostIPv4
    // or ResolveHostIPv6.
    if (!ToSockAddr(ws, address, port, a)) return WSAEADDRNOTAVAIL;
    return ws.connect(Handle(fd_), a.Get(), a.length) == 0 ? 0 : ws.LastError();
}

int TcpSocket::ConnectStart(const std::string& address, std::uint16_t port) {
    const Winsock& ws = Library();
    if (fd_ < 0) return WSAENOTSOCK;
    SockAddr a;
    if (!ToSockAddr(ws, address, port, a)) return WSAEADDRNOTAVAIL;
    u_long nonBlocking = 1;
    // FIONBIO with 1 switches the socket to non-blocking mode for the connect.
    ws.ioctlsocket(Handle(fd_), FIONBIO, &nonBlocking);
    if (ws.connect(Handle(fd_), a.Get(), a.length) == 0) {
        u_long blocking = 0;
        ws.ioctlsocket(Handle(fd_), FIONBIO, &blocking);
        return 0;
    }
    const int err = ws.LastError();
    // WSAEINPROGRESS is folded into WSAEWOULDBLOCK so callers see one code for a connect under
    // way; the socket then stays non-blocking until ConnectWait.
    if (err == WSAEWOULDBLOCK || err == WSAEINPROGRESS) return WSAEWOULDBLOCK;
    u_long blocking = 0;
    ws.ioctlsocket(Handle(fd_), FIONBIO, &blocking);
    return err;
}

int TcpSocket::ConnectWait(int timeoutMs) {
    const Winsock& ws = Library();
    if (fd_ < 0) return WSAENOTSOCK;
    bool failed = false;
    const int r = WaitFor(ws, Handle(fd_), true, timeoutMs, &failed);
    if (r < 0) return -r;
    // On a time-out the socket stays non-blocking, so ConnectWait can be called again.
    if (r == 0) return WSAEWOULDBLOCK;
    int err = 0;
    int len = sizeof err;
    ws.getsockopt(Handle(fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    // When select flagged the socket as failed but SO_ERROR reads 0, the failure is reported as
    // connection refused.
    if (failed && err == 0) err = WSAECONNREFUSED;
    u_long blocking = 0;
    // Blocking mode is restored whether the connect succeeded or failed.
    ws.ioctlsocket(Handle(fd_), FIONBIO, &blocking);
    return err;
}

int TcpSocket::WaitReadable(int timeoutMs) {
    const Winsock& ws = Library();
    if (fd_ < 0) return -WSAENOTSOCK;
    return WaitFor(ws, Handle(fd_), false, timeoutMs);
}

long TcpSocket::Receive(void* buffer, std::size_t size, int& error) {
    error = 0;
    const Winsock& ws = Library();
    if (fd_ < 0) { error = WSAENOTSOCK; return -1; }
    // recv and send take an int length, so a larger request is cut to 0x7FFFFFFF bytes and the
    // caller sees a short count.
    const int chunk = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    const int n = ws.recv(Handle(fd_), static_cast<char*>(buffer), chunk, 0);
    if (n >= 0) return n;
    error = ws.LastError();
    return -1;
}

long TcpSocket::Send(const void* buffer, std::size_t size, int& error) {
    error = 0;
    const Winsock& ws = Library();
    if (fd_ < 0) { error = WSAENOTSOCK; return -1; }
    const int chunk = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    // No flag is needed here: Windows sends raise no signal, and a closed peer shows up as an
    // error.
    const int n = ws.send(Handle(fd_), static_cast<const char*>(buffer), chunk, 0);
    if (n >= 0) return n;
    error = ws.LastError();
    return -1;
}

std::string TcpSocket::LocalAddress(std::uint16_t& port) const {
    const Winsock& ws = Library();
    SockAddr a;
    int len = sizeof a.storage;
    port = 0;
    // When the socket is not open or getsockname fails, the result is "" with port 0.
    if (fd_ < 0 || ws.getsockname(Handle(fd_), a.Get(), &len) != 0) return "";
    return FromSockAddr(ws, a.Get(), len, port);
}

std::string TcpSocket::PeerAddress(std::uint16_t& port) const {
    const Winsock& ws = Library();
    SockAddr a;
    int len = sizeof a.storage;
    port = 0;
    if (fd_ < 0 || ws.getpeername(Handle(fd_), a.Get(), &len) != 0) return "";
    return FromSockAddr(ws, a.Get(), len, port);
}

void TcpSocket::Close() {
    if (fd_ < 0) return;
    const Winsock& ws = Library();
    // The sending side is shut down before the handle is released, as on POSIX.
    ws.shutdown(Handle(fd_), SD_SEND);
    ws.closesocket(Handle(fd_));
    // Marking the object closed makes later Close calls, such as the destructor's, do nothing.
    fd_ = -1;
}

}  // namespace platform
