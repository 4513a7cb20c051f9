/*
 * Runs a loopback TCP server for the client tests. The constructor binds a port chosen by the
 * system and starts an accept thread, and that thread gives every accepted socket its own Serve
 * thread. Serve reads framed requests through a PeerConnection and records each one under the
 * mutex. It then offers the request to the test's OnRequest script and falls back to Answer when
 * the script declines. PeerConnection enciphers and deciphers only after SetEncrypted is called,
 * which Answer does right after replying to a connect or reconnect request. The destructor stops
 * the accept thread before shutting down the open sockets, so no new Serve thread can start after
 * that.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/scope_guard.h"
#include "db/engine/engine_error.h"
#include "db/remote/request_codes.h"

namespace db::testing {

// Runs the callback on a fresh writer and returns what it wrote, so a payload can be built inline
// as a single expression.
Bytes Params(const std::function<void(ParamWriter&)>& build) {
    ParamWriter writer;
    build(writer);
    return writer.Payload();
}

PeerConnection::PeerConnection(int fd, const std::string& encryptionPassword)
    : fd_(fd), cipher_(encryptionPassword) {}

// The descriptor is released only here, once Serve has dropped it from open_fds_.
PeerConnection::~PeerConnection() { ::close(fd_); }

// The descriptor stays allocated until the connection object goes, so its
// number is not reused while the peer still knows it.
void PeerConnection::Close() {
    ::shutdown(fd_, SHUT_RDWR);
    // From now on ReceiveExact and SendRaw give up at once instead of touching the shut socket.
    closed_ = true;
}

// Loops until exactly size bytes have arrived. Each wait may last up to timeoutMs, so the whole
// call can take longer. It fails on a close, a timeout, a poll error, or a recv that returns zero
// or an error.
bool PeerConnection::ReceiveExact(std::uint8_t* dest, std::size_t size, int timeoutMs) {
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd_, POLLIN, 0};
        if (closed_ || ::poll(&p, 1, timeoutMs) <= 0) return false;
        const ssize_t n = ::recv(fd_, dest + done, size - done, 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int PeerConnection::ReadRequest(DecodedMessage& request, int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (closed_) return -1;
    // Only a timeout counts as "nothing came". A poll error falls through, and the ReceiveExact
    // below reports it.
    if (::poll(&p, 1, timeoutMs) == 0) return 0;
    std::uint8_t start[20];
    if (!ReceiveExact(start, sizeof start, 10000)) return -1;
    // Every message starts with a 20-byte header whose little-endian word at offset 16 is the
    // total length, header included. For a total of 52, the code reads 20 bytes and then 32 more.
    const std::uint32_t total = base::GetLE<std::uint32_t>(start + 16);
    if (!ValidTotalLength(total)) return -1;
    // The header bytes are kept at the front, so the decoder sees the whole frame.
    Bytes message(start, start + sizeof start);
    message.resize(total);
    if (!ReceiveExact(message.data() + 20, total - 20, 10000)) return -1;
    // Connect and reconnect requests open a connection and are plain.
    request = DecodeMessage(std::move(message), encrypted_ ? &cipher_ : nullptr);
    return 1;
}

// The frame is enciphered with the connection's cipher only once encrypted_ is set.
// configuredLevel goes into the codec settings for this one reply.
void PeerConnection::Reply(std::uint16_t status, const Bytes& payload, std::uint8_t configuredLevel) {
    CodecSettings settings;
    settings.ConfiguredLevel = configuredLevel;
    SendRaw(BuildMessage(status, payload, settings, encrypted_ ? &cipher_ : nullptr).Message);
}

void PeerConnection::ReplyError(std::uint16_t status, const std::vector<std::string>& texts, std::int32_t line,
                                std::int32_t column) {
    Reply(status, Params([&](ParamWriter& w) {
              // Exactly eight texts are always written: missing ones become empty and any past the
              // eighth are dropped. Line and column follow them.
              for (std::size_t i = 0; i < 8; ++i) w.AddText(i < texts.size() ? texts[i] : "");
              w.AddI32(line);
              w.AddI32(column);
          }));
}

void PeerConnection::SendRaw(const Bytes& bytes) {
    std::size_t done = 0;
    // Writes until everything is sent. It stops silently on a close or a send error. MSG_NOSIGNAL
    // keeps a vanished client from raising SIGPIPE.
    while (!closed_ && done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

ScriptedPeer::ScriptedPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for a free one, which getsockname then reports.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_thread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedPeer::~ScriptedPeer() {
    // The accept thread is joined first so threads_ and open_fds_ stop growing. The open sockets
    // are then shut down to wake any Serve thread blocked in recv, and only then are those threads
    // joined.
    stop_ = true;
    accept_thread_.join();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_) t.join();
    ::close(listener_);
}

void ScriptedPeer::AcceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms wait lets the loop see stop_ soon after the destructor sets it.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        // Connections are numbered from 0 in the order they are accepted.
        const int index = connections_++;
        std::lock_guard<std::mutex> guard(mutex_);
        open_fds_.push_back(fd);
        threads_.emplace_back([this, fd, index] { Serve(fd, index); });
    }
}

void ScriptedPeer::Serve(int fd, int index) {
    PeerConnection connection(fd, EncryptionPassword);
    // Declared after the connection, so it runs first on exit. The descriptor leaves open_fds_
    // before the connection destructor closes it, and the destructor of ScriptedPeer can never
    // shut down a reused number.
    base::ScopeGuard forget([&] {
        std::lock_guard<std::mutex> guard(mutex_);
        open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    });
    DecodedMessage request;
    try {
        for (;;) {
            // The short wait keeps stop_ checked about every 50 ms while the client is idle.
            const int got = connection.ReadRequest(request, 50);
            if (got < 0 || stop_) break;
            if (got == 0) continue;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // Recorded before any script runs, so a request is logged even when the script
                // closes the connection.
                requests_.push_back({index, request.Header.Code, request.Header.Compression, request.Payload});
            }
            // Answer handles the request only when no script is set or the script returns false.
            if (!(OnRequest && OnRequest(connection, index, request))) {
                if (!Answer(connection, request)) break;
            }
            request = DecodedMessage{};
        }
    } catch (const std::exception&) {
        // A request the peer cannot read ends the connection.
    }
}

// The built-in answers; false ends the connection.
bool ScriptedPeer::Answer(PeerConnection& connection, const DecodedMessage& request) {
    ParamReader reader(request.Payload);
    switch (request.Header.Code) {
    case REQUEST_CONNECTPARAMS:
    {
        // Skips the leading 64-bit field and keeps only the encryption flag.
        reader.I64();
        const bool encrypted = reader.Bool();
        connection.Reply(0, Params([&](ParamWriter& w) {  // plain, like the request
                             w.AddU32(SessionId);
                             w.AddI64(kProtocolVersion);
                             w.AddU32(kProtocolBuild);
                             w.AddText(kServerIdentification);
                         }));
        // Switched only after the reply, so the reply to connect stays plain and the next request
        // is the first one deciphered.
        connection.SetEncrypted(encrypted);
        return true;
    }
    case REQUEST_RECONNECT:
    {
        // Skips a 64-bit and a 32-bit field before the encryption flag. As with connect, the empty
        // reply goes out plain.
        reader.I64();
        reader.U32();
        const bool encrypted = reader.Bool();
        connection.Reply(0);
        connection.SetEncrypted(encrypted);
        return true;
    }
    case REQUEST_LOGIN: {
        const std::uint32_t length = reader.U32();
        Bytes block = reader.Block();
        // The block must be a non-zero multiple of 8 bytes and match its stated length.
        // Deciphered, it holds a user-length byte, the user, a password-length byte and the
        // password. A 6-byte user and a 7-byte password take 15 bytes, padded to 16. The user
        // check is 1+6 < 16, the password length byte sits at index 7, and the password check is
        // 2+6+7 = 15 ≤ 16.
        bool valid = length == block.size() && length % 8 == 0 && length >= 8;
        if (valid) {
            connection.Cipher().Decipher(block.data(), block.size());
            const std::size_t userLength = block[0];
            valid = 1 + userLength < block.size();
            if (valid) {
                const std::string user(block.begin() + 1, block.begin() + 1 + userLength);
                const std::size_t passwordLength = block[1 + userLength];
                valid = 2 + userLength + passwordLength <= block.size() && user == User &&
                        std::string(block.begin() + 2 + userLength,
                                    block.begin() + 2 + userLength + passwordLength) == Password;
            }
        }
        if (valid)
            connection.Reply(0);
        else
            connection.ReplyError(TABULA_REMOTEINVLOGIN);
        return true;
    }
    case REQUEST_SESSIONPARAMS:
        connection.Reply(0);
        return true;
    case REQUEST_PING:
    // These get no reply at all.
    case REQUEST_CALLBACKRESPONSE:
        return true;
    case REQUEST_LOGOUT:
        // Logout ends Serve's loop, which closes the connection.
        return false;
    default:
        connection.ReplyError(TABULA_REMOTEINVREQUEST);
        return true;
    }
}

std::vector<ReceivedRequest> ScriptedPeer::Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy taken under the lock, so callers may read it while Serve threads keep
    // appending. Codes and Count each work on such a snapshot.
    return requests_;
}

std::vector<std::uint16_t> ScriptedPeer::Codes() const {
    std::vector<std::uint16_t> codes;
    for (const ReceivedRequest& r : Requests()) codes.push_back(r.code);
    return codes;
}

int ScriptedPeer::Count(std::uint16_t code) const {
    int n = 0;
    for (const ReceivedRequest& r : Requests()) n += r.code == code;
    return n;
}

bool ScriptedPeer::WaitFor(const std::function<bool()>& condition, int timeoutMs) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 10 ms and returns true at once if the condition already holds. It returns false
    // only after the deadline has passed with the condition still false.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace db::testing
