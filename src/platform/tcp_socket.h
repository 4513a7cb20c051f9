// The socket stand-in: IPv4 and IPv6 stream sockets over POSIX, with errors reported
// as the Windows socket error numbers (10061 connection refused, 11001 host
// not found, ...). Sends never raise a signal; a closed peer is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Windows socket error numbers used by the callers.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAENOTSOCK = 10038,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
};

// The Windows socket error number for a POSIX errno value.
int SocketErrorFromErrno(int err);

// True when text is four dot-separated decimal numbers of 0 to 255 and nothing else.
bool IsDottedIPv4(const std::string& text);

// True when text is an IPv6 address in its text form (no brackets).
bool IsIPv6Address(const std::string& text);

// Looks the host name up and gives its first IPv4 address as dotted text.
// Returns 0, or WSAHOST_NOT_FOUND when the name does not resolve.
int ResolveHostIPv4(const std::string& host, std::string& address);
// The same for the first IPv6 address.
int ResolveHostIPv6(const std::string& host, std::string& address);

// The port of a TCP service name ("http" -> 80), 0 when unknown.
std::uint16_t ResolveServicePort(const std::string& service);

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Takes over a connected socket's descriptor (from a listener).
    static TcpSocket Adopt(int fd) {
        TcpSocket s;
        s.fd_ = fd;
        return s;
    }

    bool Allocated() const { return fd_ >= 0; }

    // Every call below returns 0 or a Windows socket error number.
    // Addresses given later must be of the family opened.
    int Open(bool ipv6 = false);
    int Bind(const std::string& address, std::uint16_t port);  // "" is any address
    int SetNoDelay(bool noDelay);

    // Connects without a time limit.
    int Connect(const std::string& address, std::uint16_t port);
    // Starts a connect that does not block: 0 when already connected,
    // WSAEWOULDBLOCK while it is under way, else the failure.
    int ConnectStart(const std::string& address, std::uint16_t port);
    // Waits at most timeoutMs for a started connect: 0 connected,
    // WSAEWOULDBLOCK still under way, else the failure.
    int ConnectWait(int timeoutMs);

    // Waits until data (or the peer's close) can be read: 1 readable,
    // 0 when the time ran out, or minus a socket error number.
    // A negative time-out waits without limit.
    int WaitReadable(int timeoutMs);
    // Bytes received (0: the peer closed), or -1 with error set.
    long Receive(void* buffer, std::size_t size, int& error);
    // Bytes sent, or -1 with error set.
    long Send(const void* buffer, std::size_t size, int& error);

    std::string LocalAddress(std::uint16_t& port) const;
    std::string PeerAddress(std::uint16_t& port) const;

    // Shuts down the sending side, then releases the socket.
    void Close();

private:
    int fd_ = -1;
    bool ipv6_ = false;
};

}  // namespace platform
