/*
 * Connects the buffered handler's TCP socket and turns the platform socket's error results into
 * exceptions. Open runs in a fixed order: open the socket in the chosen family, bind, set Nagle,
 * resolve, connect plainly or with a polled time-out, then read back both addresses. Any failure
 * closes the socket before the exception leaves Open.
 */
#include "http/io_handler_stack.h"

#include "base/format.h"
#include "base/text.h"
#include "http/net_exceptions.h"

namespace http {
namespace {

constexpr int ConnectPollStep = 125;

// Platform calls return 0 for success and an error number otherwise; only a non-zero number is
// raised.
void Check(int socketError) {
    if (socketError != 0) RaiseSocketError(socketError);
}

}  // namespace

void TNetIOHandlerStack::Open() {
    TNetIOHandler::Open();
    // A socket left from an earlier Open is dropped first; with no host or no positive port the
    // handler stays open without a connection.
    socket_.Close();
    if (Host.empty() || Port <= 0) return;
    try {
        if (OnBeforeBind) OnBeforeBind();
        Check(socket_.Open(IPVersion == TNetIPVersion::Net_IPv6));
        BindSocket();
        Check(socket_.SetNoDelay(!UseNagle));
        if (OnAfterBind) OnAfterBind();
        const std::string address = ResolveHost();
        DoStatus(TNetStatus::hsConnecting, address);
        // Checked before the narrowing cast, which would otherwise wrap a port such as 70000 to
        // 4464.
        if (Port > 65535) throw ENetSocketError(platform::WSAEINVAL);
        const auto port = static_cast<std::uint16_t>(Port);
        // A ConnectTimeout of 0 uses the blocking connect; any other value, negative included,
        // goes through the polled wait.
        if (ConnectTimeout != 0) ConnectWithTimeout(address, port, ConnectTimeout);
        else Check(socket_.Connect(address, port));
        LocalIP = socket_.LocalAddress(LocalPort);
        PeerIP = socket_.PeerAddress(PeerPort);
    } catch (...) {
        socket_.Close();
        throw;
    }
}

void TNetIOHandlerStack::BindSocket() {
    if (BoundPort == 0 && (BoundPortMin != 0 || BoundPortMax != 0)) {
        if (BoundPortMax < BoundPortMin)
            throw ENetInvalidPortRange(base::Format("Invalid Port Range (%d - %d)", {BoundPortMin, BoundPortMax}));
        // A range is tried from its highest port down and the first port that binds ends the
        // search; a non-zero BoundPort skips the range.
        for (int port = BoundPortMax; port >= BoundPortMin; --port)
            if (socket_.Bind(BoundIP, static_cast<std::uint16_t>(port)) == 0) return;
        throw ENetCanNotBindPortInRange(base::Format("Can not bind in port range (%d - %d)", {BoundPortMin, BoundPortMax}));
    }
    if (BoundIP.empty() && BoundPort == 0) return;
    if (socket_.Bind(BoundIP, static_cast<std::uint16_t>(BoundPort)) != 0) throw ENetCouldNotBindSocket();
}

std::string TNetIOHandlerStack::ResolveHost() {
    const bool ipv6 = IPVersion == TNetIPVersion::Net_IPv6;
    if (ipv6 ? platform::IsIPv6Address(Host) : platform::IsDottedIPv4(Host)) return Host;
    DoStatus(TNetStatus::hsResolving, Host);
    // localhost, in any letter case, maps to the family's loopback address without a lookup,
    // though the resolving status is still reported.
    if (base::SameText(Host, "localhost")) return ipv6 ? "::1" : "127.0.0.1";
    std::string address;
    Check(ipv6 ? platform::ResolveHostIPv6(Host, address) : platform::ResolveHostIPv4(Host, address));
    return address;
}

TNetIPVersion IPVersionOfAddress(const std::string& address) {
    return platform::IsIPv6Address(address) ? TNetIPVersion::Net_IPv6 : TNetIPVersion::Net_IPv4;
}

// Waits for the connect in steps of 125 ms, so that a time-out ends within
// one step of its limit; a refusal or other failure ends the wait at once.
void TNetIOHandlerStack::ConnectWithTimeout(const std::string& address, std::uint16_t port, int timeoutMs) {
    int result = socket_.ConnectStart(address, port);
    if (result == platform::WSAEWOULDBLOCK) {
        const bool unlimited = timeoutMs < 0;
        // An unlimited wait starts one above the step and is never decremented, so the loop runs
        // until the connect completes or fails.
        int remaining = unlimited ? ConnectPollStep + 1 : timeoutMs;
        while (result == platform::WSAEWOULDBLOCK && remaining > ConnectPollStep) {
            result = socket_.ConnectWait(ConnectPollStep);
            if (!unlimited) remaining -= ConnectPollStep;
            if (result == platform::WSAEWOULDBLOCK) DoWaiting();
        }
        // The last wait covers what is left of the limit; for 1000 ms, seven 125 ms steps leave
        // 125, waited once more.
        if (result == platform::WSAEWOULDBLOCK) result = socket_.ConnectWait(remaining);
        if (result == platform::WSAEWOULDBLOCK) {
            socket_.Close();
            throw ENetConnectTimeout();
        }
    }
    Check(result);
}

int TNetIOHandlerStack::WaitReadable(int timeoutMs) {
    const int r = socket_.WaitReadable(timeoutMs);
    // The platform wait returns the negated error number on failure.
    if (r < 0) RaiseSocketError(-r);
    return r;
}

std::int64_t TNetIOHandlerStack::Receive(void* buffer, std::int64_t size) {
    int error = 0;
    const long n = socket_.Receive(buffer, static_cast<std::size_t>(size), error);
    if (n < 0) RaiseSocketError(error);
    return n;
}

std::int64_t TNetIOHandlerStack::Send(const void* buffer, std::int64_t size) {
    int error = 0;
    const long n = socket_.Send(buffer, static_cast<std::size_t>(size), error);
    if (n < 0) RaiseSocketError(error);
    return n;
}

}  // namespace http
