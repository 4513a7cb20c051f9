/*
 * Serves one accepted TCP client of the database server until it closes, fails, idles out, is
 * taken over or the server stops. ServeConnection builds a Connection whose Serve loop reads one
 * framed message with ReadFrame, decodes it (deciphering once the session is encrypted) and passes
 * it to Answer, which checks the code against the dispatcher, runs the handler under the session's
 * Busy mutex and turns engine errors, out-of-memory and other exceptions into an error status with
 * a context payload. Until a session exists only connect or reconnect requests are allowed;
 * session_ and attachment_ are handed to handlers through the request context. Every non-handshake
 * reply is stored on the session, so that after a reconnection sets RepeatPending an identical
 * repeated request gets the stored reply instead of running again. Finish either detaches a
 * logged-in session for later reconnection or removes it.
 */
#include "connection.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <new>

#include "base/little_endian.h"
#include "db/engine/engine_error.h"
#include "db/remote/message.h"
#include "db/remote/message_transport.h"
#include "db/remote/request_codes.h"
#include "request_context.h"
#include "server.h"
#include "server_log.h"

namespace tabula_server {
namespace {

using Clock = std::chrono::steady_clock;
// Longest single wait on the socket, so stop and takeover requests are noticed within about 200
// ms.
constexpr int kPollMs = 200;
// A 16-byte signature digest followed by a 4-byte little-endian total length.
constexpr std::size_t kPrefixSize = 20;  // signature and total length

// Outcomes of waiting for one message; Serve maps each non-Message outcome to a close reason.
enum class Frame { Message, Closed, Invalid, Stopped, TakenOver, Idle };

// Handshakes are the only requests allowed before a session exists, are never allowed after, and
// are neither enciphered nor recorded for repetition.
bool IsHandshake(std::uint16_t code) { return code == db::REQUEST_CONNECTPARAMS || code == db::REQUEST_RECONNECT; }

std::string RequestLabel(std::uint16_t code) {
    const std::string name = db::RequestName(code);
    return name.empty() ? "request " + std::to_string(code) : name;
}

class Connection {
public:
    // cipher_ is keyed from the server's configured encryption password but only used once the
    // session is marked Encrypted.
    Connection(Server& server, platform::TcpSocket socket, std::uint64_t number)
        : server_(server), socket_(std::move(socket)), number_(number),
          cipher_(server.Config().EncryptionPassword) {
        std::uint16_t port = 0;
        peer_ = socket_.PeerAddress(port);
        LogLine("connection " + std::to_string(number_) + " from " + peer_ + ":" + std::to_string(port));
    }

    void Serve();

private:
    Frame ReadFrame(db::Bytes& message, std::string& fault);
    // Reads until `wanted` more bytes are in buffer: false when the peer
    // closed, failed or the deadline passed. Unlike the shared transport it
    // looks at the stop request between pieces (a trickling client must not
    // hold up a shutdown) and grows the buffer only with what arrived, so a
    // claimed length costs nothing until the bytes are there.
    bool ReadMore(db::Bytes& buffer, std::size_t wanted, Clock::time_point deadline);
    bool SendAll(const db::Bytes& message);
    // False when the connection is to end.
    bool Answer(db::DecodedMessage& request);
    // request: the request's plain payload, kept with the reply.
    bool SendReply(std::uint16_t code, const db::Bytes& request, std::uint16_t status, const db::Bytes& payload,
                   std::uint8_t configured);
    void Finish(const std::string& reason);
    // Another connection that reconnected to this session holds a newer attachment, so
    // StillAttached fails for ours; without a session this is always false.
    bool TakenOver() const { return session_ && !server_.Sessions().StillAttached(*session_, attachment_); }
    std::string Who() const;

    Server& server_;
    platform::TcpSocket socket_;
    std::uint64_t number_;
    std::string peer_;
    db::MessageCipher cipher_;
    std::shared_ptr<ServerSession> session_;
    // The attachment this connection holds on session_, checked by TakenOver and handed back by
    // Detach.
    std::uint64_t attachment_ = 0;
};

std::string Connection::Who() const {
    std::string who = "connection " + std::to_string(number_);
    if (session_) {
        who += " (session " + std::to_string(session_->Id);
        if (session_->LoggedIn) who += " user " + session_->User;
        who += ")";
    }
    return who;
}

bool Connection::ReadMore(db::Bytes& buffer, std::size_t wanted, Clock::time_point deadline) {
    const std::size_t target = buffer.size() + wanted;
    while (buffer.size() < target) {
        // Example: wanted 20 on an empty buffer gives target 20; a Receive of 8 bytes leaves size
        // 8 and the loop waits for the other 12 until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || server_.Stopping()) return false;
        // Each wait is capped at kPollMs so the stop request is rechecked between pieces even with
        // a long deadline.
        const int ready = socket_.WaitReadable(static_cast<int>(std::min<long long>(left, kPollMs)));
        if (ready < 0) return false;
        if (ready == 0) continue;
        // The buffer grows with what arrives, never by what the peer claims.
        const std::size_t piece = std::min(target - buffer.size(), db::kTransferPieceSize);
        const std::size_t at = buffer.size();
        buffer.resize(at + piece);
        int error = 0;
        const long n = socket_.Receive(buffer.data() + at, piece, error);
        // On close or error the unused tail is cut off, leaving only bytes that really arrived.
        if (n <= 0) {
            buffer.resize(at);
            return false;
        }
        buffer.resize(at + static_cast<std::size_t>(n));
    }
    return true;
}

Frame Connection::ReadFrame(db::Bytes& message, std::string& fault) {
    const int timeout = server_.Config().MessageTimeoutSeconds;
    // A connection that has not said who it is gets the message time limit
    // for its first message too; a session may stay idle as long as it likes.
    const auto idleLimit = Clock::now() + std::chrono::seconds(timeout);
    for (;;) {
        if (server_.Stopping()) return Frame::Stopped;
        if (TakenOver()) return Frame::TakenOver;
        if (!session_ && Clock::now() >= idleLimit) return Frame::Idle;
        const int ready = socket_.WaitReadable(kPollMs);
        if (ready < 0) return Frame::Closed;
        if (ready > 0) break;
    }
    // The message time limit starts at the first readable byte and covers prefix and body
    // together.
    const auto deadline = Clock::now() + std::chrono::seconds(timeout);
    message.clear();
    if (!ReadMore(message, kPrefixSize, deadline)) {
        // Nothing read at all means the peer left between messages, a normal close rather than a
        // refused frame.
        if (message.empty()) return Frame::Closed;
        fault = "message cut short";
        return Frame::Invalid;
    }
    if (!db::SignatureAccepted(message.data(), db::Md5(db::kDefaultEngineSignature))) {
        fault = "unknown signature";
        return Frame::Invalid;
    }
    // The total length sits right after the 16-byte digest and counts the whole frame including
    // this prefix, hence the remainder read below.
    const std::uint32_t total = base::GetLE<std::uint32_t>(message.data() + 16);
    if (!db::ValidTotalLength(total)) {
        fault = "impossible total length " + std::to_string(total);
        return Frame::Invalid;
    }
    if (!ReadMore(message, total - kPrefixSize, deadline)) {
        fault = "message cut short";
        return Frame::Invalid;
    }
    return Frame::Message;
}

bool Connection::SendAll(const db::Bytes& message) { return db::SendAll(socket_, message.data(), message.size()); }

// Eight texts then line and column, in this fixed order; the user falls back to the session's user
// when the error names none.
db::Bytes ErrorPayload(const db::ETabulaEngineError& e, const std::string& user) {
    db::ParamWriter out;
    out.AddText(e.ContextUser.empty() ? user : e.ContextUser);
    out.AddText(e.ContextDatabase);
    out.AddText(e.ContextTable);
    out.AddText(e.ContextField);
    out.AddText(e.ContextIndex);
    out.AddText(e.ContextMessage);
    out.AddText(e.ContextProcedure);
    out.AddText(e.ContextEvent);
    out.AddI32(e.ContextLine);
    out.AddI32(e.ContextColumn);
    return out.Payload();
}

db::ETabulaEngineError UnknownFailure(const std::string& message) {
    db::EngineErrorContext context;
    context.Message = message;
    return db::ETabulaEngineError(db::TABULA_REMOTEUNKNOWN, context);
}

bool Connection::SendReply(std::uint16_t code, const db::Bytes& request, std::uint16_t status,
                           const db::Bytes& payload, std::uint8_t configured) {
    db::CodecSettings settings;
    // The compression level the client asked for is used only when the configuration allows
    // compression, else 0.
    settings.ConfiguredLevel = server_.Config().CompressionAllowed ? configured : 0;
    if (session_ && session_->ClientVersion != 0) settings.PeerVersion = session_->ClientVersion;
    // Handshake replies always go out unenciphered, even on an encrypted session.
    const bool encipher = session_ && session_->Encrypted && !IsHandshake(code);
    db::BuiltMessage reply = db::BuildMessage(status, payload, settings, encipher ? &cipher_ : nullptr);
    // Only non-handshake replies are kept, so a repeat after reconnection can only match an
    // ordinary request.
    if (session_ && !IsHandshake(code)) {
        session_->LastCode = code;
        session_->LastRequest = request;
        session_->LastReply = reply.Message;
        ++session_->ReplyCount;
    }
    return SendAll(reply.Message);
}

bool Connection::Answer(db::DecodedMessage& request) {
    const std::uint16_t code = request.Header.Code;
    const std::uint8_t configured = db::ConfiguredLevel(request.Header.Compression);
    // The session's requests are answered one at a time, also across a
    // takeover by a new connection.
    const std::shared_ptr<ServerSession> held = session_;
    std::unique_lock<std::mutex> busy;
    // The lock is held through the handler and the reply, so a connection that took over this
    // session waits until the old connection's request has been answered.
    if (held) busy = std::unique_lock<std::mutex>(held->Busy);

    // The flag is cleared first, so only the first request after a reconnection is compared with
    // the stored one.
    if (held && held->RepeatPending) {
        held->RepeatPending = false;
        // The same request sent again, not merely one with the same code.
        if (code == held->LastCode && request.Payload == held->LastRequest && !held->LastReply.empty()) {
            LogLine(Who() + ": " + RequestLabel(code) + " answered again with the reply lost with the old connection");
            return SendAll(held->LastReply);
        }
    }

    const RequestEntry* entry = server_.Dispatcher().Find(code);
    // Unknown codes are never allowed; with a session, requests marked NeedsLogin also need
    // LoggedIn.
    const bool allowed = entry && (session_ ? !IsHandshake(code) && (session_->LoggedIn || !entry->NeedsLogin)
                                            : IsHandshake(code));
    RequestParams params(request.Payload);
    RequestContext context{server_, number_, peer_, session_, attachment_, cipher_, code, params, {}, false};
    std::uint16_t status = 0;
    db::Bytes payload;
    try {
        // A refused request goes through the same error path as a failing handler and is answered
        // with TABULA_REMOTEINVREQUEST.
        if (!allowed) throw db::ETabulaEngineError(db::TABULA_REMOTEINVREQUEST);
        entry->Handler(context);
        payload = std::move(context.Out.Payload());
    } catch (const EMalformedRequest& e) {
        // A malformed request gets no reply; returning false ends the connection.
        LogLine(Who() + ": " + RequestLabel(code) + " malformed (" + e.Message() + "), connection closed");
        return false;
    } catch (const db::ETabulaEngineError& e) {
        status = e.EngineErrorCode;
        payload = ErrorPayload(e, session_ ? session_->User : std::string());
        LogLine(Who() + ": " + RequestLabel(code) + " failed: " + e.Message());
    } catch (const std::bad_alloc&) {
        // Caught before std::exception so that memory exhaustion is reported with a fixed message.
        status = db::TABULA_REMOTEUNKNOWN;
        payload = ErrorPayload(UnknownFailure("Out of memory"), session_ ? session_->User : std::string());
        LogLine(Who() + ": " + RequestLabel(code) + " failed: out of memory");
    } catch (const std::exception& e) {
        status = db::TABULA_REMOTEUNKNOWN;
        payload = ErrorPayload(UnknownFailure(e.what()), session_ ? session_->User : std::string());
        LogLine(Who() + ": " + RequestLabel(code) + " failed: " + e.what());
    }
    // A successful request whose entry takes no reply sends nothing and only ends the connection
    // if the handler asked for it.
    if (status == 0 && !entry->Replies) return !context.CloseAfter;
    // A failed send ends the connection.
    if (!SendReply(code, request.Payload, status, payload, configured)) return false;
    // A refused connect or reconnect ends the connection.
    return !(context.CloseAfter || (IsHandshake(code) && status != 0));
}

void Connection::Finish(const std::string& reason) {
    socket_.Close();
    // A taken-over session belongs to the newer connection and is neither detached nor removed
    // here.
    if (session_ && !TakenOver()) {
        // With SessionKeepSeconds 0 even a logged-in session is removed, so reconnection is
        // impossible.
        if (session_->LoggedIn && server_.Config().SessionKeepSeconds > 0) {
            server_.Sessions().Detach(*session_, attachment_);
            LogLine(Who() + " closed (" + reason + "), session kept for reconnection");
            return;
        }
        server_.Sessions().Remove(*session_);
    }
    LogLine(Who() + " closed (" + reason + ")");
}

void Connection::Serve() {
    std::string reason = "client closed the connection";
    for (;;) {
        db::Bytes raw;
        std::string fault;
        const Frame frame = ReadFrame(raw, fault);
        if (frame != Frame::Message) {
            if (frame == Frame::Invalid) reason = "refused message: " + fault;
            if (frame == Frame::Stopped) reason = "server stopping";
            if (frame == Frame::Idle) reason = "no request in time";
            // Finish is skipped so the session now attached to the newer connection stays
            // untouched.
            if (frame == Frame::TakenOver) {
                socket_.Close();
                LogLine(Who() + " closed: session taken over by a reconnection");
                return;
            }
            break;
        }
        // Decided per message, so a handshake that turns on encryption only affects the messages
        // after it.
        const bool enciphered = session_ && session_->Encrypted;
        db::DecodedMessage request;
        try {
            request = db::DecodeMessage(std::move(raw), enciphered ? &cipher_ : nullptr);
        } catch (const db::ETabulaEngineError& e) {
            // A payload that does not inflate is answered; the frame itself was sound.
            LogLine(Who() + ": request refused: " + e.Message());
            const std::shared_ptr<ServerSession> held = session_;
            std::unique_lock<std::mutex> busy;
            if (held) busy = std::unique_lock<std::mutex>(held->Busy);
            // The refusal is sent under the session's Busy lock like any answer, uncompressed;
            // only a failed send ends the connection.
            if (!SendReply(0xFFFF, {}, e.EngineErrorCode, ErrorPayload(e, session_ ? session_->User : ""), 0)) break;
            continue;
        } catch (const base::Exception& e) {
            reason = "refused message: " + e.Message();
            break;
        }
        if (!Answer(request)) {
            reason = "ended by the server";
            break;
        }
    }
    Finish(reason);
}

}  // namespace

// An exception from construction or Serve is logged with the connection number and not passed on;
// Finish does not run in that case.
void ServeConnection(Server& server, platform::TcpSocket socket, std::uint64_t number) {
    try {
        Connection connection(server, std::move(socket), number);
        connection.Serve();
    } catch (const std::exception& e) {
        LogLine("connection " + std::to_string(number) + " ended by a failure: " + e.what());
    }
}

}  // namespace tabula_server
