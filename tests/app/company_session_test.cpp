/*
 * Checks how reading a company's settings prepares the shared database session: a local company
 * gets its GLOBAL directory, and a server that refuses the connection leaves the session local and
 * inactive while keeping the remote settings it was given. The fixture puts the session back each
 * time.
 */
#include "app/company_session.h"

#include <gtest/gtest.h>

#include "base/paths.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_session.h"
#include "platform/tcp_socket.h"
#include "../platform/scratch_dir.h"

namespace {

// A loopback port that is reserved but where nothing listens.
class DeadPort {
public:
    // Binding port 0 lets the system pick a free port, and the socket never listens, so a
    // connection to it is refused.
    DeadPort() {
        socket_.Open();
        socket_.Bind("127.0.0.1", 0);
        socket_.LocalAddress(port_);
    }
    std::uint16_t Port() const { return port_; }

private:
    platform::TcpSocket socket_;
    std::uint16_t port_ = 0;
};

class CompanySession : public ::testing::Test {
protected:
    CompanySession() : session(db::Session()) {}
    // Sets the shared session back to inactive and local with these host, address and port values,
    // so one test's changes do not reach the next.
    ~CompanySession() override {
        session.SetActive(false);
        session.SetSessionType(db::stLocal);
        session.SetRemoteHost("");
        session.SetRemoteAddress("127.0.0.1");
        session.SetRemotePort(12005);
    }

    std::string Config(const std::string& company) {
        return dir.Write("CONFIG07.INI", "[BEDRIJVEN]\r\n000=Alpha\r\n[000]\r\n" + company);
    }

    ScratchDir dir;
    db::TTabulaSession& session;
};

TEST_F(CompanySession, LocalCompanyReadsFromItsGlobalDirectory) {
    const auto location = app::ReadCompanySettings(Config("BEDRIJF_DIRECTORY=" + dir.Path() + "data\r\n"), "000", session);
    EXPECT_FALSE(location.Settings.UseServer);
    EXPECT_EQ(location.GlobalLocation, dir.Path() + "data" + base::PathDelim + "GLOBAL" + base::PathDelim);
    EXPECT_EQ(session.SessionType(), db::stLocal);
    EXPECT_FALSE(session.Active());
}

TEST_F(CompanySession, AServerThatCannotBeReachedFallsBackToLocalFilesSilently) {
    const DeadPort dead;
    session.SetRemotePort(dead.Port());
    // Each of an address, a host name and an IPv6 text must fall back in the same way.
    for (const char* server : {"127.0.0.1", "localhost", "fe80::1"}) {
        SCOPED_TRACE(server);
        const auto location = app::ReadCompanySettings(
            Config("BEDRIJF_DIRECTORY=" + dir.Path() + "\r\nUSE_DBSERVER=1\r\nPC_DBSERVER=" + server + "\r\n"), "000",
            session);
        EXPECT_FALSE(location.Settings.UseServer);
        EXPECT_EQ(location.GlobalLocation, dir.Path() + "GLOBAL" + base::PathDelim);
        EXPECT_FALSE(session.Active());
        EXPECT_EQ(session.SessionType(), db::stLocal);
        // The server settings the wizard gave stay on the session.
        EXPECT_EQ(session.RemoteUser(), "wizusr");
        EXPECT_EQ(session.RemotePassword(), "marlowe ");
        EXPECT_EQ(session.RemoteTimeout(), 3600);
        EXPECT_TRUE(session.RemotePing());
    }
    // An IPv6 text goes to the address, a name or a dotted address to the host.
    EXPECT_EQ(session.RemoteAddress(), "fe80::1");
    EXPECT_EQ(session.RemoteHost(), "localhost");
}

}  // namespace
