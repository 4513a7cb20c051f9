/*
 * Drives one client's TCP conversation with the database server: connecting and logging in, one
 * request and reply at a time, reconnecting when the connection drops, and a background ping. A
 * request runs Begin, then writing parameters into writer_, then Exchange, then End. Begin takes
 * the recursive lock and reconnects if needed. Exchange builds the message, sends it, reads
 * replies while answering server callbacks, and retries once after a reconnect. End shrinks the
 * buffers and releases the lock. The same lock is taken by the ping thread and by UpdateSettings,
 * and failures surface as ETabulaEngineError or, when a reconnect is declined, as EAbort.
 */
#include "db/client/remote_link.h"

#include <algorithm>
#include <exception>

#include "base/exception.h"
#include "base/scope_guard.h"
#include "db/remote/message_transport.h"
#include "db/remote/request_codes.h"
#include "platform/local_clock.h"
#include "platform/thread_identity.h"

namespace db {
namespace {

// A server that does not answer the TCP handshake is given up after this
// long, on the first connect and on every reconnect.
constexpr int kConnectTimeLimitMs = 10000;
// Neither a host nor an address to connect to.
constexpr int kNoAddressSpecified = 10039;  // destination address required

// Credentials are padded to a whole multiple of this many bytes before they are enciphered.
constexpr std::size_t kCredentialBlockUnit = 8;
// The user and the password are each cut to this length, which also fits the single length byte
// that precedes each of them in the login block.
constexpr std::size_t kMaxCredentialLength = 255;
// A refused login is retried with fresh credentials until there have been this many refusals; then
// the server's refusal is raised.
constexpr int kLoginAttempts = 3;

// Call-back kinds of the session level.
constexpr std::uint16_t kCallbackProgress = 0;
// Callbacks of any other kind are answered with abort false, and their data is not read.
constexpr std::uint16_t kCallbackProcedureProgress = 7;

constexpr std::uint8_t kFullPercent = 100;

using Clock = TransferClock;

// Truncated to 32 bits, so the value wraps after about 49 days.
std::uint32_t ElapsedMs(Clock::time_point since) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The progress events of one transfer: 0 and 0 first, then whenever the
// percentage has grown by 100 div ProgressSteps, and the full count at 100.
class ProgressReporter {
public:
    // With ProgressSteps 4 the step is 25, so events come at 0, 25, 50, 75 and 100 percent. With 0
    // steps only 0 and 100 are reported, and more than 100 steps gives a step of 1. The reporter
    // keeps a pointer to the event, so that std::function must outlive it.
    ProgressReporter(const std::function<void(std::uint32_t, std::uint8_t)>& event, std::uint16_t steps,
                     bool allowed)
        : event_(allowed ? &event : nullptr), step_(steps == 0 ? 100 : std::max(1, 100 / steps)) {}

    void Start(std::size_t total) {
        total_ = total;
        Raise(0, 0);
    }
    void Piece(std::size_t done) {
        // A zero-length transfer raises only the start and finish events, and the check also
        // avoids dividing by zero.
        if (total_ == 0) return;
        // The product is taken in 64 bits so that done times 100 cannot overflow; 300 of 1200
        // bytes gives 25. A large piece raises only once: starting from 10, a piece that reaches
        // 60 raises one event, and the next event then needs 85.
        const int percent = static_cast<int>(static_cast<std::uint64_t>(done) * 100 / total_);
        if (percent < 100 && percent >= last_ + step_) {
            last_ = percent;
            Raise(done, static_cast<std::uint8_t>(percent));
        }
    }
    void Finish() { Raise(total_, kFullPercent); }

private:
    void Raise(std::size_t bytes, std::uint8_t percent) const {
        if (event_ && *event_) (*event_)(static_cast<std::uint32_t>(bytes), percent);
    }

    const std::function<void(std::uint32_t, std::uint8_t)>* event_;
    int step_;
    std::size_t total_ = 0;
    int last_ = 0;
};

}  // namespace

// The pinger holds a call-back into this object, which is why the destructor stops it before
// anything else.
RemoteLink::RemoteLink(const RemoteSettings& remote, const SessionSettings& session, const Digest& signature,
                       MessageHooks hooks)
    : remote_(remote), session_(session), signature_(signature), hooks_(std::move(hooks)),
      pinger_([this] { PingOnce(); }) {}

RemoteLink::~RemoteLink() {
    pinger_.Stop();
    Close();
}

void RemoteLink::UpdateSettings(const RemoteSettings& remote, const SessionSettings& session) {
    // These six settings are the ones sent in the session parameters, so only a change in one of
    // them needs a new request.
    const bool paramsChanged = session.ForceBufferFlush != session_.ForceBufferFlush ||
                               session.StrictChangeDetection != session_.StrictChangeDetection ||
                               session.LockRetryCount != session_.LockRetryCount ||
                               session.LockWaitTime != session_.LockWaitTime ||
                               session.Protocol != session_.Protocol ||
                               session.ProgressSteps != session_.ProgressSteps;
    const bool pingChanged = remote.Ping != remote_.Ping || remote.PingInterval != remote_.PingInterval;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        remote_ = remote;
        session_ = session;
    }
    // Before login nothing is sent; Login later starts the pinger from the stored settings.
    if (!logged_in_) return;
    if (pingChanged) StartOrStopPinging();
    if (paramsChanged) SendSessionParams();
}

// ---------------------------------------------------------------------------
// Connecting

int RemoteLink::OpenSocket() {
    // Any earlier socket is dropped first, so every attempt starts from a fresh one.
    socket_.Close();
    std::string address;
    if (const int error = ResolveServerAddress(address)) return error;
    const std::uint16_t port = ServerPort();
    // Port 0 stands for an unknown service or an out-of-range port and is reported as an
    // unavailable address.
    if (port == 0) return platform::WSAEADDRNOTAVAIL;
    if (const int error = socket_.Open()) return error;
    int error = socket_.ConnectStart(address, port);
    // A non-blocking connect that is still pending waits up to the limit; if it is still pending
    // after that, it counts as a timeout.
    if (error == platform::WSAEWOULDBLOCK) error = socket_.ConnectWait(kConnectTimeLimitMs);
    if (error == platform::WSAEWOULDBLOCK) error = platform::WSAETIMEDOUT;
    if (error != 0) return error;
    socket_.SetNoDelay(true);
    return 0;
}

// A host name wins over the address and is looked up; a name that does not
// resolve fails here, without connecting anywhere. The address is read only
// as dotted IPv4 text.
int RemoteLink::ResolveServerAddress(std::string& address) const {
    if (!remote_.Host.empty()) return platform::ResolveHostIPv4(remote_.Host, address);
    if (remote_.Address.empty()) return kNoAddressSpecified;
    if (!platform::IsDottedIPv4(remote_.Address)) return platform::WSAEADDRNOTAVAIL;
    address = remote_.Address;
    return 0;
}

// A service name wins over the port; an unknown one gives port 0, as does a
// port outside 1 to 65535.
std::uint16_t RemoteLink::ServerPort() const {
    if (!remote_.Service.empty()) return platform::ResolveServicePort(remote_.Service);
    // Example: a Port of 70000 or -1 gives 0, which OpenSocket reports as an address error.
    return remote_.Port > 0 && remote_.Port <= 65535 ? static_cast<std::uint16_t>(remote_.Port) : 0;
}

void RemoteLink::Connect() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Clock::time_point started = Clock::now();
    // The error is kept so that the raised engine error and LastSocketError can name it.
    last_socket_error_ = OpenSocket();
    if (last_socket_error_ != 0) {
        Close();
        Raise(TABULA_REMOTECONNECT);
    }
    Trace(trConnect, ElapsedMs(started));
    try {
        // Any failure while building the cipher is reported as a connection failure, after the
        // socket is closed.
        cipher_ = std::make_unique<MessageCipher>(remote_.EncryptionPassword, hooks_);
    } catch (...) {
        Close();
        Raise(TABULA_REMOTECONNECT);
    }

    // The reply count starts again with each new connection; a later reconnect sends this count to
    // the server.
    replies_received_ = 0;
    SendConnectParams();
}

void RemoteLink::SendConnectParams() {
    ParamWriter params;
    params.AddI64(client_version_);
    params.AddBool(remote_.Encryption);
    params.AddText(ClientIdentification(platform::HostName(), platform::CurrentProcessId()));
    params.AddU32(platform::CurrentThreadId());
    InternalExchange(REQUEST_CONNECTPARAMS, params.Payload());
    // A refusal closes the connection before raising, so a failed connect leaves no socket open.
    if (reply_.Header.Code != TABULA_NONE) {
        Close();
        RaiseReplyError();
    }
    session_id_ = reader_.U32();
    server_version_ = reader_.I64();
    // The layout of the reply depends on the server version: older servers send no build number,
    // and reading one would misalign every field after it.
    server_build_ = server_version_ >= kBuildNumberVersion ? reader_.U32() : 0;
    // Sized to the identification text without its terminating zero; the bytes are read only to
    // move the reader past them.
    char identification[sizeof kServerIdentification - 1];
    reader_.Read(identification, sizeof identification);  // read and ignored
}

void RemoteLink::InternalExchange(std::uint16_t code, const Bytes& payload) {
    code_ = code;
    // Connect and reconnect requests are never enciphered (see Enciphers); the header is kept so
    // that trace records of the reply can name the request.
    built_ = BuildMessage(code, payload, Codec(), Enciphers(code) ? cipher_.get() : nullptr);
    last_request_header_ = built_.Header;
    SendAndReceive();
}

// ---------------------------------------------------------------------------
// Logging in and out

void RemoteLink::Login() {
    // Works on copies, so the configured credentials are changed neither by the prompt nor by
    // truncation.
    std::string user = remote_.User;
    std::string password = remote_.Password;
    int failures = 0;
    for (;;) {
        // OnRemoteLogin is asked only when the user or the password is missing; with no handler,
        // or when the handler declines, the login fails at once.
        if (user.empty() || password.empty()) {
            bool proceed = false;
            if (Events.OnRemoteLogin) Events.OnRemoteLogin(user, password, proceed);
            if (!proceed) Raise(TABULA_REMOTEINVLOGIN);
        }
        // Example: a 300-character password is sent as its first 255 characters.
        user.resize(std::min(user.size(), kMaxCredentialLength));
        password.resize(std::min(password.size(), kMaxCredentialLength));
        login_user_ = user;

        SendLogin(user, password);
        const std::uint16_t status = reply_.Header.Code;
        if (status == TABULA_NONE) break;
        if (status != TABULA_REMOTEINVLOGIN) {
            Close();
            RaiseReplyError();
        }
        // After a refusal both are cleared, so the next round asks the event for new credentials.
        user.clear();
        password.clear();
        // The third refusal closes the connection and raises the server's own refusal.
        if (++failures >= kLoginAttempts) {
            Close();
            RaiseReplyError();
        }
    }
    logged_in_ = true;
    // The password is kept so that Renew can log in again without asking.
    login_password_ = password;
    StartOrStopPinging();
}

// length, name, length, password, zero-filled to whole blocks and
// enciphered whatever the encryption setting says
void RemoteLink::SendLogin(const std::string& user, const std::string& password) {
    Bytes block;
    // Example: a 3-byte user and a 4-byte password make 1+3+1+4 = 9 bytes, padded to 16.
    block.push_back(static_cast<std::uint8_t>(user.size()));
    block.insert(block.end(), user.begin(), user.end());
    block.push_back(static_cast<std::uint8_t>(password.size()));
    block.insert(block.end(), password.begin(), password.end());
    block.resize((block.size() + kCredentialBlockUnit - 1) / kCredentialBlockUnit * kCredentialBlockUnit, 0);
    // The lock guards the cipher, which the ping thread also uses when it builds its own messages.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    cipher_->Encipher(block.data(), block.size());
    ParamWriter params;
    params.AddU32(static_cast<std::uint32_t>(block.size()));
    params.AddBytes(block);
    InternalExchange(REQUEST_LOGIN, params.Payload());
}

// A server that no longer knows the session (restarted, or it expired) gets
// a new one: connect, the last login and the session parameters again.
// Handles of the old session mean nothing on the new one.
void RemoteLink::Renew() {
    socket_.Close();  // the server closes after refusing anyway
    last_socket_error_ = OpenSocket();
    if (last_socket_error_ != 0) {
        Close();
        Raise(TABULA_REMOTECONNECT);
    }
    replies_received_ = 0;
    // The connect reply also sets a new session id and server version.
    SendConnectParams();
    // Reuses the credentials of the last successful login; unlike Login, a refusal here is not
    // retried.
    SendLogin(login_user_, login_password_);
    if (reply_.Header.Code != TABULA_NONE) {
        Close();
        RaiseReplyError();
    }
    // Sent through InternalExchange, which neither locks nor reconnects, so a failure here cannot
    // start another reconnection.
    InternalExchange(REQUEST_SESSIONPARAMS, SessionParamsPayload());
    if (reply_.Header.Code != TABULA_NONE) {
        Close();
        RaiseReplyError();
    }
}

Bytes RemoteLink::SessionParamsPayload() const {
    ParamWriter p;
    p.AddBool(session_.ForceBufferFlush);
    p.AddBool(session_.StrictChangeDetection);
    // The order and widths of these fields must match what the server reads: lock retries go as
    // one byte and the wait time as two.
    p.AddU8(session_.LockRetryCount);
    p.AddU16(session_.LockWaitTime);
    // The protocol goes as a flag: 1 for optimistic and 0 for any other.
    p.AddU8(session_.Protocol == LockProtocol::lpOptimistic ? 1 : 0);
    p.AddU16(session_.ProgressSteps);
    return p.Payload();
}

void RemoteLink::SendSessionParams() {
    RemoteRequest request(*this, REQUEST_SESSIONPARAMS);
    request.Params().Payload() = SessionParamsPayload();
    request.Exchange();
}

void RemoteLink::Logout() noexcept {
    // The pinger is stopped first, outside the lock that PingOnce takes.
    pinger_.Stop();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (logged_in_) {
        try {
            try {
                // A dropped connection is reopened without asking. If the logout still cannot be
                // sent, one reconnect and resend is tried, except after an EAbort.
                if (!Connected()) Reconnect(false);
                SendWithoutReply(REQUEST_LOGOUT, {});
            } catch (const base::EAbort&) {
                throw;
            } catch (...) {
                Reconnect(false);
                SendWithoutReply(REQUEST_LOGOUT, {});
            }
        } catch (...) {
            // The server frees a session it does not hear from.
        }
    }
    // The link ends up logged out and closed whatever happened, since the outer catch swallows
    // every failure.
    logged_in_ = false;
    Close();
}

void RemoteLink::Close() noexcept {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Closing twice does no harm: an unallocated socket returns at once and writes no trace
    // record.
    if (!socket_.Allocated()) return;
    const Clock::time_point started = Clock::now();
    socket_.Close();
    Trace(trDisconnect, ElapsedMs(started));
}

// ---------------------------------------------------------------------------
// The request pattern

void RemoteLink::Begin(std::uint16_t code) {
    // Locked by hand here and unlocked in End, so every Begin that returns must be paired with
    // exactly one End. A failed reconnect unlocks before rethrowing.
    lock_.lock();
    try {
        if (!Connected()) Reconnect(true);
    } catch (...) {
        lock_.unlock();
        throw;
    }
    code_ = code;
    // The writer is emptied so that this request's parameters start clean.
    writer_.Clear();
}

void RemoteLink::Exchange() {
    built_ = BuildMessage(code_, writer_.Payload(), Codec(), Enciphers(code_) ? cipher_.get() : nullptr);
    last_request_header_ = built_.Header;
    try {
        SendAndReceive();
    } catch (const base::EAbort&) {
        throw;
    } catch (...) {
        // The original failure is kept so that, when reconnecting also fails, the caller sees why
        // the request failed rather than why the reconnect did.
        const std::exception_ptr first = std::current_exception();
        try {
            Reconnect(true);
        } catch (const base::EAbort&) {
            throw;
        } catch (...) {
            // A server that cannot be reached again has still lost the request.
            std::rethrow_exception(first);
        }
        // Reconnect puts the interrupted message back in built_, and it is resent once here; a
        // second failure propagates to the caller.
        SendAndReceive();
    }
    // Only the final reply is checked, since the callback messages were already consumed inside
    // ReceiveFinal.
    CheckStatus();
}

// Buffers give their memory back after every request.
void RemoteLink::End() noexcept {
    auto shrink = [](Bytes& bytes) {
        // Example: after a large upload the payload buffer is freed, while a buffer within
        // kTransferPieceSize keeps its capacity for reuse.
        if (bytes.capacity() > kTransferPieceSize) Bytes().swap(bytes);
    };
    shrink(writer_.Payload());
    writer_.Clear();
    shrink(built_.Message);
    lock_.unlock();
}

void RemoteLink::SendAndReceive() {
    Send(built_);
    ReceiveFinal(code_);
}

void RemoteLink::Send(const BuiltMessage& built) {
    ProgressReporter progress(Events.OnRemoteSendProgress, session_.ProgressSteps, ProgressAllowed());
    progress.Start(built.Message.size());
    bool sent = false;
    try {
        // Any send failure, including an exception from SendAll or a missing socket, closes the
        // connection and is reported as lost communication.
        sent = socket_.Allocated() &&
               SendAll(socket_, built.Message.data(), built.Message.size(),
                       [&](std::size_t done) { progress.Piece(done); });
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        Close();
        RaiseLost();
    }
    progress.Finish();
    Trace(trRequest, 0, built.Header.Code, built.Header.TotalLength);
}

void RemoteLink::ReceiveFinal(std::uint16_t requestCode) {
    for (;;) {
        ReceiveOne();
        // The server may send any number of callbacks before the real reply; each one is answered
        // and the wait goes on.
        if (reply_.Header.Code != TABULA_REMOTECALLBACK) break;
        AnswerCallback();
    }
    // Connect and reconnect replies are not counted, so the count covers only the session's own
    // requests.
    if (requestCode != REQUEST_CONNECTPARAMS && requestCode != REQUEST_RECONNECT) ++replies_received_;
}

// Waits for the first byte (asking OnRemoteTimeout when none comes), then
// gives the whole reply one more time limit.
void RemoteLink::ReceiveOne() {
    for (;;) {
        // A missing socket is handled like a wait error and reported as lost communication.
        const int ready = socket_.Allocated() ? socket_.WaitReadable(ReplyLimitMs()) : -platform::WSAENOTSOCK;
        if (ready > 0) break;
        if (ready < 0) {
            Close();
            RaiseLost();
        }
        // On a time-out the event decides. No handler, or a false result, drops the connection as
        // lost. True with stayConnected set waits another period, and true without it aborts.
        bool stayConnected = false;
        if (!Events.OnRemoteTimeout || !Events.OnRemoteTimeout(stayConnected)) {
            Close();
            RaiseLost();
        }
        if (!stayConnected) {
            Close();
            throw base::EAbort();
        }
    }
    // The whole message must then arrive within one more reply limit, counted from its first byte.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ReplyLimitMs());
    ProgressReporter progress(Events.OnRemoteReceiveProgress, session_.ProgressSteps, ProgressAllowed());
    Bytes message;
    // A reply is deciphered only when the request code that produced it was enciphered.
    const bool enciphered = Enciphers(code_);
    try {
        message = ReceiveMessage(
            socket_, signature_, deadline, [&](std::uint32_t total) { progress.Start(total); },
            [&](std::size_t done) { progress.Piece(done); });
        reply_ = DecodeMessage(std::move(message), enciphered ? cipher_.get() : nullptr, hooks_);
    } catch (const ERemoteFrame&) {
        Close();
        RaiseLost();
    }
    progress.Finish();
    // The reader is reset here, so payload fields of the previous reply can no longer be read
    // after this point.
    reader_ = ParamReader(reply_.Payload);
    Trace(trReply, 0, reply_.Header.Code, reply_.Header.TotalLength);
}

void RemoteLink::AnswerCallback() {
    // Every callback whose kind is read is answered, with abort false unless an event set it.
    const std::uint16_t kind = reader_.U16();
    bool abort = false;
    if (kind == kCallbackProgress) {
        const std::uint16_t percent = reader_.U16();
        if (Events.OnProgress) abort = Events.OnProgress(percent);
    } else if (kind == kCallbackProcedureProgress) {
        const std::string status = reader_.Text();
        const std::uint16_t percent = reader_.U16();
        reader_.Block();  // a further item this client has no use for
        if (Events.OnRemoteProcedureProgress) Events.OnRemoteProcedureProgress(status, percent, abort);
    }
    ParamWriter answer;
    answer.AddBool(abort);
    // Sent without waiting for a reply; the server's next message, whether another callback or the
    // real reply, is read by the loop in ReceiveFinal.
    SendWithoutReply(REQUEST_CALLBACKRESPONSE, answer.Payload());
}

void RemoteLink::SendWithoutReply(std::uint16_t code, const Bytes& payload) {
    Send(BuildMessage(code, payload, Codec(), Enciphers(code) ? cipher_.get() : nullptr));
}

void RemoteLink::Reconnect(bool ask) {
    // Once the user has asked to stop being asked, every later reconnect aborts at once, including
    // the silent ones made by ping and logout.
    if (stop_asking_) throw base::EAbort();
    if (ask && Events.OnRemoteReconnect) {
        bool proceed = true;
        bool stopAsking = false;
        Events.OnRemoteReconnect(proceed, stopAsking);
        // stopAsking is remembered only when the user declines.
        if (!proceed) {
            stop_asking_ = stopAsking;
            throw base::EAbort();
        }
    }
    if (Connected()) return;
    const Clock::time_point started = Clock::now();
    last_socket_error_ = OpenSocket();
    if (last_socket_error_ != 0) {
        Close();
        Raise(TABULA_REMOTECONNECT);
    }
    Trace(trReconnect, ElapsedMs(started));

    // The interrupted request is sent again afterwards: keep it aside.
    const std::uint16_t code = std::exchange(code_, REQUEST_RECONNECT);
    BuiltMessage built = std::move(built_);
    const MessageHeader requestHeader = last_request_header_;
    DecodedMessage reply = std::move(reply_);
    // Runs on return and on throw alike, so Exchange always finds its message in built_ ready to
    // resend.
    base::ScopeGuard restore([&] {
        code_ = code;
        built_ = std::move(built);
        last_request_header_ = requestHeader;
        reply_ = std::move(reply);
        reader_ = ParamReader(reply_.Payload);
    });

    ParamWriter params;
    params.AddI64(client_version_);
    params.AddU32(session_id_);
    params.AddBool(remote_.Encryption);
    params.AddText(ClientIdentification(platform::HostName(), platform::CurrentProcessId()));
    params.AddU32(platform::CurrentThreadId());
    // The number of replies received on this connection, not counting connect and reconnect
    // replies.
    params.AddU32(replies_received_);
    InternalExchange(REQUEST_RECONNECT, params.Payload());
    // The server has forgotten the session: a logged-in link starts a fresh one through Renew,
    // while before login the refusal is raised like any other error.
    if (reply_.Header.Code == TABULA_REMOTECOMMLOST && logged_in_) {
        Renew();
        return;
    }
    if (reply_.Header.Code != TABULA_NONE) {
        Close();
        RaiseReplyError();
    }
}

void RemoteLink::CheckStatus() const {
    if (reply_.Header.Code != TABULA_NONE) RaiseReplyError();
}

// ---------------------------------------------------------------------------
// Pinging

void RemoteLink::SetPingIntervalMs(int ms) {
    // A positive override replaces the configured interval; 0 or less goes back to the configured
    // seconds.
    ping_interval_override_ms_ = ms;
    if (logged_in_) StartOrStopPinging();
}

void RemoteLink::StartOrStopPinging() {
    if (!remote_.Ping || !logged_in_) {
        pinger_.Stop();
        return;
    }
    // Example: a PingInterval of 30 gives 30000 ms, unless an override is set.
    const std::chrono::milliseconds interval(ping_interval_override_ms_ > 0
                                                 ? ping_interval_override_ms_
                                                 : static_cast<int>(remote_.PingInterval) * 1000);
    // A pinger that is already running with the same interval is left alone rather than restarted.
    if (pinger_.Running() && pinger_.Interval() == interval) return;
    pinger_.Start(interval);
}

// On the ping thread: one ping, one retry after a reconnection, and quiet
// about any failure.
void RemoteLink::PingOnce() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A ping that races a logout finds logged_in_ false under the lock and does nothing.
    if (!logged_in_) return;
    try {
        try {
            if (!Connected()) Reconnect(false);
            SendWithoutReply(REQUEST_PING, {});
        } catch (const base::EAbort&) {
            // An EAbort, such as after the user declined to reconnect, skips the retry but is
            // still swallowed by the outer catch.
            throw;
        } catch (...) {
            Reconnect(false);
            SendWithoutReply(REQUEST_PING, {});
        }
    } catch (...) {
        // The next request reconnects and reports.
    }
}

// ---------------------------------------------------------------------------
// Helpers

CodecSettings RemoteLink::Codec() const {
    CodecSettings codec;
    codec.Signature = signature_;
    codec.ConfiguredLevel = remote_.Compression;
    codec.PeerVersion = server_version_;
    codec.Hooks = hooks_;
    return codec;
}

bool RemoteLink::Enciphers(std::uint16_t code) const {
    // Connect and reconnect requests go unenciphered whatever the setting; every other request
    // follows remote_.Encryption.
    return remote_.Encryption && code != REQUEST_CONNECTPARAMS && code != REQUEST_RECONNECT;
}

int RemoteLink::ReplyLimitMs() const {
    // Timeout is in seconds, so 30 gives 30000 ms; a positive override in milliseconds wins over
    // it.
    return reply_limit_override_ms_ > 0 ? reply_limit_override_ms_ : static_cast<int>(remote_.Timeout) * 1000;
}

void RemoteLink::Trace(TTraceKind kind, std::uint32_t duration, std::uint16_t code, std::uint32_t size) {
    // No record is built unless tracing is on and a handler is set.
    if (!remote_.Trace || !Events.OnRemoteTrace) return;
    TTraceRecord record;
    record.Time = platform::NowLocal();
    record.Kind = kind;
    record.Duration = duration;
    record.Encryption = remote_.Encryption;
    record.Compression = remote_.Compression;
    record.RemoteHost = remote_.Host;
    record.RemoteAddress = remote_.Address;
    record.RemotePort = remote_.Port;
    record.RemoteService = remote_.Service;
    // The user who actually logged in is preferred over the configured one, which may be empty or
    // may have been replaced at the prompt.
    record.RemoteUser = login_user_.empty() ? remote_.User : login_user_;
    if (kind == trRequest) {
        record.RequestCode = code;
        record.RequestName = RequestName(code);
        record.RequestSize = size;
    } else if (kind == trReply) {
        // A reply record names the request it answers, taken from code_ and the saved request
        // header.
        record.RequestCode = code_;
        record.RequestName = RequestName(code_);
        record.RequestSize = last_request_header_.TotalLength;
        record.ReplyStatus = code;
        record.ReplyStatusName = StatusName(code);
        record.ReplySize = size;
    }
    try {
        Events.OnRemoteTrace(record);
    } catch (...) {
        // A tracer's failure is not the request's.
    }
}

void RemoteLink::RaiseLost() { Raise(TABULA_REMOTECOMMLOST); }

void RemoteLink::Raise(std::uint16_t code) const {
    EngineErrorContext context;
    context.Server = remote_.ServerName();
    context.User = login_user_.empty() ? remote_.User : login_user_;
    context.SocketError = last_socket_error_;
    throw ETabulaEngineError(code, std::move(context));
}

// The eight texts and, from servers that send them, line and column; what
// cannot be read stays empty.
void RemoteLink::RaiseReplyError() const {
    EngineErrorContext context;
    context.Server = remote_.ServerName();
    ParamReader reader(reply_.Payload);
    try {
        context.User = reader.Text();
        context.Database = reader.Text();
        context.Table = reader.Text();
        context.Field = reader.Text();
        context.Index = reader.Text();
        context.Message = reader.Text();
        context.Procedure = reader.Text();
        context.Event = reader.Text();
        // Version 0 is included, so a reply that arrives before any server version has been read
        // still yields line and column when they are present.
        if (server_version_ == 0 || server_version_ >= kErrorPositionVersion) {
            context.Line = reader.I32();
            context.Column = reader.I32();
        }
    } catch (const ETabulaEngineError&) {
        // A short context still names the error.
    }
    context.SocketError = last_socket_error_;
    // The reply's own status code becomes the code of the engine error.
    throw ETabulaEngineError(reply_.Header.Code, std::move(context));
}

}  // namespace db
