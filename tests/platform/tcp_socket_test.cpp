#include <gtest/gtest.h>

#include <thread>

#include "platform/tcp_socket.h"

using namespace platform;

namespace {

// A loopback listener on a free port, made with the stand-in itself is not
// possible (it has no listen), so the test binds a client socket, which
// reserves the port, and asks the kernel for it: nothing listens there.
std::uint16_t PortWithoutListener() {
    TcpSocket s;
    EXPECT_EQ(s.Open(), 0);
    EXPECT_EQ(s.Bind("127.0.0.1", 0), 0);
    std::uint16_t port = 0;
    s.LocalAddress(port);
    return port;
}

}  // namespace

TEST(TcpSocket, DottedIPv4Recognition) {
    struct Case { const char* text; bool dotted; };
    const Case cases[] = {
        {"127.0.0.1", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"192.168.1.5", true},
        {"256.1.1.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"1.2.3.4 ", false},
        {"localhost", false}, {"", false}, {"1..2.3", false}, {"fe80::1", false}, {"0001.2.3.4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDottedIPv4(c.text), c.dotted) << c.text;
}

TEST(TcpSocket, ResolvesLocalhostAndReportsUnknownHosts) {
    std::string address;
    EXPECT_EQ(ResolveHostIPv4("localhost", address), 0);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(ResolveHostIPv4("no-such-host.invalid", address), WSAHOST_NOT_FOUND);
    EXPECT_EQ(ResolveServicePort("http"), 80);
    EXPECT_EQ(ResolveServicePort("no-such-service-name"), 0);
}

TEST(TcpSocket, RefusedConnectGivesWindowsNumber) {
    const std::uint16_t port = PortWithoutListener();
    TcpSocket blocking;
    ASSERT_EQ(blocking.Open(), 0);
    EXPECT_EQ(blocking.Connect("127.0.0.1", port), WSAECONNREFUSED);

    TcpSocket pending;
    ASSERT_EQ(pending.Open(), 0);
    int r = pending.ConnectStart("127.0.0.1", port);
    if (r == WSAEWOULDBLOCK) r = pending.ConnectWait(2000);
    EXPECT_EQ(r, WSAECONNREFUSED);
}

TEST(TcpSocket, UnconnectedSocketOperationsFailWithoutSignals) {
    TcpSocket none;
    int error = 0;
    char b = 0;
    EXPECT_EQ(none.Send(&b, 1, error), -1);
    EXPECT_EQ(error, WSAENOTSOCK);
    EXPECT_EQ(none.WaitReadable(0), -WSAENOTSOCK);
}
