// Remote requests as the database server reads them: each connection of the
// input is served by the server's own connection handling (its message
// checks, request table and handlers) over the loopback interface, in turn,
// by one server whose configuration names one database, a directory with the
// small customer table laid out afresh for every input (at most eight
// connections an input). The replies are read
// and dropped (VESTARO_FUZZ_TRACE set: the server's log goes to standard
// error). Flags byte:
//   bit 0     raw: a connection's bytes go to the server as they are;
//             otherwise its messages are built as a client builds them: the
//             credential block of a LOGIN is enciphered with the default
//             password, and a RECONNECT that opens a later connection with
//             session 0 is given the session the server handed out last
//   bits 1-2  compression level of the built messages
//   bit 3     built messages after the first of each connection are enciphered
//   bit 4     the server demands encryption
//   bit 5     the server does not compress its replies
//   bit 6     one connection at most, and one per user
//   bit 7     the server accepts no logins
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/little_endian.h"
#include "connection.h"
#include "db/remote/message.h"
#include "db/remote/request_codes.h"
#include "fuzz_support.h"
#include "platform/tcp_listener.h"
#include "remote_script.h"
#include "server.h"
#include "server_log.h"
#include "table_harness.h"

namespace {

constexpr int kWaitMs = 5000;
constexpr std::size_t kKeptReplyBytes = 64 * 1024;
// Connections of an input beyond these are left out.
constexpr std::size_t kMaxConnections = 8;

struct Setup {
    bool Raw, Enciphered;
    std::uint8_t Level;
    tabula_server::ServerConfig Config;
};

Setup SetupFromFlags(std::uint8_t flags, const std::string& directory) {
    Setup s{(flags & 1) != 0, (flags & 8) != 0, fuzz::LevelFromBits(flags >> 1), {}};
    s.Config.Address = "127.0.0.1";
    s.Config.Port = 0;
    s.Config.Databases["FUZZ"] = directory;
    s.Config.DatabaseNames["FUZZ"] = "Fuzz";
    s.Config.Users["WIZUSR"] = "marlowe";
    s.Config.EncryptionRequired = (flags & 16) != 0;
    s.Config.CompressionAllowed = (flags & 32) == 0;
    if (flags & 64) {
        s.Config.MaxConnections = 1;
        s.Config.MaxConnectionsPerUser = 1;
    }
    s.Config.AcceptLogins = (flags & 128) == 0;
    return s;
}

platform::TcpListener& Listener(std::uint16_t& port) {
    static platform::TcpListener listener;
    static std::uint16_t bound = 0;
    if (!listener.Listening()) {
        if (listener.Listen("127.0.0.1", 0) != 0) std::abort();
        listener.LocalAddress(bound);
        // The server's log is dropped unless VESTARO_FUZZ_TRACE is set.
        if (!std::getenv("VESTARO_FUZZ_TRACE")) tabula_server::SetLogSink([](const std::string&) {});
    }
    port = bound;
    return listener;
}

// The messages of a connection as a client sends them.
std::string BuildConnection(const Setup& setup, const std::vector<std::string>& pieces, bool later,
                            std::uint32_t lastSession, db::MessageCipher& cipher) {
    std::string bytes;
    db::CodecSettings settings;
    settings.ConfiguredLevel = setup.Level;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        fuzz::ScriptMessage m = fuzz::ReadPiece(pieces[i]);
        std::uint8_t* p = m.Payload.data();
        // version (8), then the session: 4 + 8 + 4 bytes in
        if (later && i == 0 && m.Code == db::REQUEST_RECONNECT && m.Payload.size() >= 20 &&
            base::GetLE<std::uint32_t>(p) == 8 && base::GetLE<std::uint32_t>(p + 12) == 4 &&
            base::GetLE<std::uint32_t>(p + 16) == 0)
            base::PutLE<std::uint32_t>(p + 16, lastSession);
        // block length (4), then the block
        if (m.Code == db::REQUEST_LOGIN && m.Payload.size() >= 12 && base::GetLE<std::uint32_t>(p) == 4 &&
            base::GetLE<std::uint32_t>(p + 8) == m.Payload.size() - 12)
            cipher.Encipher(p + 12, m.Payload.size() - 12);
        const db::BuiltMessage built =
            db::BuildMessage(m.Code, m.Payload, settings, setup.Enciphered && i > 0 ? &cipher : nullptr);
        bytes.append(built.Message.begin(), built.Message.end());
    }
    return bytes;
}

// The session a connect reply hands out, or the one known before.
std::uint32_t SessionOf(const std::string& replies, std::uint32_t known) {
    if (replies.size() < 20) return known;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(replies.data());
    const std::uint32_t total = base::GetLE<std::uint32_t>(bytes + 16);
    if (!db::ValidTotalLength(total) || total > replies.size()) return known;
    try {
        const db::DecodedMessage reply = db::DecodeMessage(db::Bytes(bytes, bytes + total), nullptr);
        db::ParamReader reader(reply.Payload);
        if (reply.Header.Code == 0) return reader.U32();
    } catch (const base::Exception&) {
    }
    return known;
}

// The client end: raw descriptors, as it must close its sending side alone.
// It closes with a reset once the server has closed, so that thousands of
// connections a second leave no local ports waiting.
int ConnectTo(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (int attempt = 0;; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) std::abort();
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        const int error = errno;
        ::close(fd);
        if (attempt == 50) {
            std::fprintf(stderr, "remote_requests: cannot connect to the server: %s\n", std::strerror(error));
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Sends the bytes, closes the sending side and reads the replies to the end.
void ClientSide(int fd, const std::string& bytes, std::string& replies) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        if (replies.size() < kKeptReplyBytes) replies.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint16_t port = 0;
    platform::TcpListener& listener = Listener(port);
    const std::string directory = fuzz::ScratchDirectory() + "server/";
    fuzz::LayOutCustomerTable(directory);
    const Setup setup = SetupFromFlags(fuzz::TakeFlags(data, size), directory);
    const std::vector<std::vector<std::string>> connections =
        fuzz::SplitScript(std::string_view(reinterpret_cast<const char*>(data), size));

    tabula_server::Server server(setup.Config);
    db::MessageCipher cipher(setup.Config.EncryptionPassword);
    std::uint32_t session = 0;
    for (std::size_t c = 0; c < connections.size() && c < kMaxConnections; ++c) {
        std::string bytes;
        if (setup.Raw) {
            for (std::size_t i = 0; i < connections[c].size(); ++i)
                bytes += (i > 0 ? fuzz::kRemoteMessageSeparator : "") + connections[c][i];
        } else {
            bytes = BuildConnection(setup, connections[c], c > 0, session, cipher);
        }
        const int fd = ConnectTo(port);
        platform::TcpSocket accepted;
        if (listener.Accept(kWaitMs, accepted) != 0) std::abort();
        std::string replies;
        std::thread client([&] { ClientSide(fd, bytes, replies); });
        tabula_server::ServeConnection(server, std::move(accepted), c + 1);
        client.join();
        ::close(fd);
        session = SessionOf(replies, session);
    }
    return 0;
}
