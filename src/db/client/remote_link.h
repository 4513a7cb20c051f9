// The connection of a remote session to its database server: connecting,
// logging in and out, the request pattern with one reconnection, call-backs,
// time limits, progress, tracing and pinging. The wire format is the codec's
// (db/remote); docs/remote-protocol.md writes down the choices.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/date_time.h"
#include "db/client/remote_pinger.h"
#include "db/client/remote_settings.h"
#include "db/engine/engine_error.h"
#include "db/engine/engine_settings.h"
#include "db/remote/message.h"
#include "platform/tcp_socket.h"

namespace db {

// What a trace event reports.
enum TTraceKind : std::uint8_t { trConnect = 0, trReconnect = 1, trDisconnect = 2, trRequest = 3, trReply = 4 };

struct TTraceRecord {
    base::TDateTime Time = 0;
    TTraceKind Kind = trConnect;
    std::uint32_t Duration = 0;  // milliseconds, for connect, reconnect and disconnect
    bool Encryption = false;
    std::uint8_t Compression = 0;
    std::string RemoteHost, RemoteAddress;
    std::int32_t RemotePort = 0;
    std::string RemoteService, RemoteUser;
    std::uint16_t RequestCode = 0;
    std::string RequestName;
    std::uint32_t RequestSize = 0;
    std::uint16_t ReplyStatus = 0;
    std::string ReplyStatusName;
    std::uint32_t ReplySize = 0;
};

// The events of a remote session, bound by the session component; they run
// on the thread that makes the request.
struct RemoteEvents {
    std::function<void(std::string& UserName, std::string& Password, bool& Continue)> OnRemoteLogin;
    // False when nobody handles it.
    std::function<bool(bool& StayConnected)> OnRemoteTimeout;
    std::function<void(std::uint32_t NumBytes, std::uint8_t PercentDone)> OnRemoteSendProgress;
    std::function<void(std::uint32_t NumBytes, std::uint8_t PercentDone)> OnRemoteReceiveProgress;
    std::function<void(const TTraceRecord& TraceRecord)> OnRemoteTrace;
    std::function<void(bool& Continue, bool& StopAsking)> OnRemoteReconnect;
    std::function<void(const std::string& Status, std::uint16_t PercentDone, bool& Abort)> OnRemoteProcedureProgress;
    // The session's progress call-back: true asks the server to stop.
    std::function<bool(std::uint16_t PercentDone)> OnProgress;
};

class RemoteLink {
public:
    RemoteLink(const RemoteSettings& remote, const SessionSettings& session, const Digest& signature,
               MessageHooks hooks = {});
    // Stops pinging and closes the connection (no logout).
    ~RemoteLink();
    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;

    RemoteEvents Events;

    // Settings passed on while the session is active. A change of the
    // session parameters while logged in sends them again; a change of
    // pinging or its interval starts, stops or restarts the timer.
    void UpdateSettings(const RemoteSettings& remote, const SessionSettings& session);

    // Opens the socket, builds the cipher and sends CONNECTPARAMS. Raises
    // 11280 when the server cannot be reached (the connection is closed) and
    // the server's status when it refuses.
    void Connect();
    // Logs in (OnRemoteLogin asked for missing or refused credentials, three
    // failures at most), then starts pinging when configured.
    void Login();
    void SendSessionParams();
    // Stops pinging, sends LOGOUT without a reply and closes; never raises.
    void Logout() noexcept;
    // Closes the socket; the session stays logged in on the server.
    void Close() noexcept;

    bool Connected() const { return socket_.Allocated(); }
    bool LoggedIn() const { return logged_in_; }
    std::uint32_t SessionId() const { return session_id_; }
    std::int64_t ServerVersion() const { return server_version_; }
    std::uint32_t ServerBuild() const { return server_build_; }
    int LastSocketError() const { return last_socket_error_; }
    const std::string& ServerName() const { return remote_.ServerName(); }

    // Raises an engine error of this link's server and user.
    [[noreturn]] void Raise(std::uint16_t code) const;

    // The request pattern; RemoteRequest below holds it for one request.
    void Begin(std::uint16_t code);
    ParamWriter& Params() { return writer_; }
    // Builds, exchanges with one reconnection and raises the error a reply
    // carries. The reply's parameters are then read with Reply().
    void Exchange();
    ParamReader& Reply() { return reader_; }
    const MessageHeader& ReplyHeader() const { return reply_.Header; }
    const Bytes& ReplyPayload() const { return reply_.Payload; }
    void End() noexcept;

    // For tests: a reply time limit in milliseconds instead of RemoteTimeout,
    // a ping interval in milliseconds, and the number of ping threads alive.
    void SetReplyTimeLimitMs(int ms) { reply_limit_override_ms_ = ms; }
    void SetPingIntervalMs(int ms);
    // For tests: the engine version sent at connect and reconnect.
    void SetClientVersion(std::int64_t version) { client_version_ = version; }
    int PingThreadCount() const { return pinger_.ThreadCount(); }
    bool Pinging() const { return pinger_.Running(); }

private:
    int OpenSocket();
    int ResolveServerAddress(std::string& address) const;
    std::uint16_t ServerPort() const;
    CodecSettings Codec() const;
    bool Enciphers(std::uint16_t code) const;

    void SendConnectParams();
    void SendLogin(const std::string& user, const std::string& password);
    void Renew();
    Bytes SessionParamsPayload() const;
    // Builds and exchanges a session-level request without reconnection.
    void InternalExchange(std::uint16_t code, const Bytes& payload);
    // One attempt: send the built request, receive the final reply.
    void SendAndReceive();
    void Send(const BuiltMessage& built);
    void ReceiveFinal(std::uint16_t requestCode);
    void ReceiveOne();
    void AnswerCallback();
    void SendWithoutReply(std::uint16_t code, const Bytes& payload);
    // Reconnection before a request (ask: OnRemoteReconnect may decline).
    void Reconnect(bool ask);
    void CheckStatus() const;
    void StartOrStopPinging();
    void PingOnce();

    int ReplyLimitMs() const;
    bool ProgressAllowed() const { return !pinger_.Pending(); }
    void Trace(TTraceKind kind, std::uint32_t duration = 0, std::uint16_t code = 0, std::uint32_t size = 0);
    [[noreturn]] void RaiseLost();
    [[noreturn]] void RaiseReplyError() const;

    RemoteSettings remote_;
    SessionSettings session_;
    Digest signature_;
    MessageHooks hooks_;
    std::unique_ptr<MessageCipher> cipher_;
    platform::TcpSocket socket_;
    int last_socket_error_ = 0;
    bool logged_in_ = false;
    std::string login_user_;
    std::string login_password_;
    std::int64_t client_version_ = kProtocolVersion;
    std::uint32_t session_id_ = 0;
    std::int64_t server_version_ = 0;
    std::uint32_t server_build_ = 0;
    bool stop_asking_ = false;
    // Final replies received whole, for a server that kept a lost one.
    std::uint32_t replies_received_ = 0;

    std::recursive_mutex lock_;
    std::uint16_t code_ = 0;
    ParamWriter writer_;
    BuiltMessage built_;
    MessageHeader last_request_header_;
    DecodedMessage reply_;
    ParamReader reader_;

    int reply_limit_override_ms_ = 0;
    int ping_interval_override_ms_ = 0;
    RemotePinger pinger_;
};

// One request from Begin to End.
class RemoteRequest {
public:
    RemoteRequest(RemoteLink& link, std::uint16_t code) : link_(link) { link_.Begin(code); }
    ~RemoteRequest() { link_.End(); }
    RemoteRequest(const RemoteRequest&) = delete;
    RemoteRequest& operator=(const RemoteRequest&) = delete;

    ParamWriter& Params() { return link_.Params(); }
    ParamReader& Exchange() {
        link_.Exchange();
        return link_.Reply();
    }

private:
    RemoteLink& link_;
};

}  // namespace db
