// The listening socket: a real port after port 0, accepted connections that
// talk, a wait that ends when no one comes, and a busy port refused.
#include <gtest/gtest.h>

#include "platform/tcp_listener.h"

namespace platform {
namespace {

TEST(TcpListener, AcceptsOnTheReportedPortAndTimesOut) {
    TcpListener listener;
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    std::uint16_t port = 0;
    EXPECT_EQ(listener.LocalAddress(port), "127.0.0.1");
    ASSERT_NE(port, 0);

    TcpSocket nobody;
    EXPECT_EQ(listener.Accept(50, nobody), WSAEWOULDBLOCK);
    EXPECT_FALSE(nobody.Allocated());

    TcpSocket client;
    ASSERT_EQ(client.Open(), 0);
    ASSERT_EQ(client.Connect("127.0.0.1", port), 0);
    TcpSocket served;
    ASSERT_EQ(listener.Accept(5000, served), 0);
    int error = 0;
    ASSERT_EQ(client.Send("ping", 4, error), 4);
    char buffer[8] = {};
    ASSERT_EQ(served.WaitReadable(5000), 1);
    EXPECT_EQ(served.Receive(buffer, sizeof buffer, error), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    std::uint16_t peerPort = 0;
    EXPECT_EQ(served.PeerAddress(peerPort), "127.0.0.1");

    TcpListener second;
    EXPECT_EQ(second.Listen("127.0.0.1", port), WSAEADDRINUSE);
    EXPECT_EQ(second.Listen("no address", 0), WSAEINVAL);
}

}  // namespace
}  // namespace platform
