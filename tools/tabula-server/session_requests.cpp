// The session-level requests: connect, reconnect, login, session
// parameters, logout, ping and call-back answers.
#include <algorithm>

#include "base/text.h"
#include "db/engine/engine_error.h"
#include "db/remote/message.h"
#include "db/remote/request_codes.h"
#include "request_context.h"
#include "request_dispatch.h"
#include "server.h"
#include "server_log.h"
#include "session_objects.h"

namespace tabula_server {
namespace {

// This is enough for the largest credentials: 1 + 255 + 1 + 255 = 512 bytes, already a multiple of
// 8.
constexpr std::size_t kMaxCredentialBlock = 512;

[[noreturn]] void Refuse(std::uint16_t code) { throw db::ETabulaEngineError(code); }

// The checks a connect and a reconnect share, in the order a client is
// told about them.
void CheckClient(RequestContext& context, std::int64_t version, bool encryption) {
    const ServerConfig& config = context.Owner.Config();
    if (config.AddressBlocked(context.PeerAddress)) Refuse(db::TABULA_REMOTEADDRESSBLOCK);
    // Version 40210 gives 4 and passes; 39999 and 50000 are refused.
    if (version / 10000 != 4) Refuse(db::TABULA_REMOTEVERSION);
    if (config.EncryptionRequired && !encryption) Refuse(db::TABULA_REMOTEENCRYPTREQ);
}

void ConnectParams(RequestContext& context) {
    const std::int64_t version = context.In.I64();
    const bool encryption = context.In.Bool();
    const std::string computer = context.In.Text();
    context.In.U32();  // the client's thread, of no use here
    CheckClient(context, version, encryption);
    std::uint64_t attachment = 0;
    // Create returns null when MaxConnections sessions are already attached. Otherwise it fills
    // attachment with the number that identifies this connection's hold on the session.
    auto session = context.Owner.Sessions().Create(context.PeerAddress, computer, encryption,
                                                   context.Owner.Config().MaxConnections, attachment);
    if (!session) Refuse(db::TABULA_REMOTEMAXCONNECT);
    session->ClientVersion = version;
    context.Session = session;
    context.Attachment = attachment;
    LogLine("connection " + std::to_string(context.Connection) + ": session " + std::to_string(session->Id) +
            " for " + computer + (encryption ? ", encrypted" : ""));
    context.Out.AddU32(session->Id);
    context.Out.AddI64(db::kProtocolVersion);
    context.Out.AddU32(db::kProtocolBuild);
    context.Out.Add(db::kServerIdentification, sizeof db::kServerIdentification - 1);
}

void Reconnect(RequestContext& context) {
    const std::int64_t version = context.In.I64();
    const std::uint32_t id = context.In.U32();
    const bool encryption = context.In.Bool();
    const std::string computer = context.In.Text();
    context.In.U32();  // thread
    // Older clients do not say how many replies they received: nothing lost.
    const bool counted = !context.In.AtEnd();
    const std::uint32_t received = counted ? context.In.U32() : 0;
    CheckClient(context, version, encryption);
    SessionTable& sessions = context.Owner.Sessions();
    // A session still attached to its old connection needs no new slot. A reconnect is therefore
    // refused only when it would add one beyond MaxConnections.
    if (!sessions.RoomFor(id, context.Owner.Config().MaxConnections)) Refuse(db::TABULA_REMOTEMAXCONNECT);
    std::uint64_t attachment = 0;
    auto session = sessions.Reattach(id, computer, encryption, attachment);
    // Reattach also fails when the computer name or the encryption flag differs from the
    // session's, so both must match the original connect.
    if (!session) Refuse(db::TABULA_REMOTECOMMLOST);
    context.Session = session;
    context.Attachment = attachment;
    {
        // The old connection may still be answering a request.
        const std::lock_guard<std::mutex> busy(session->Busy);
        session->ClientVersion = version;
        // This is set only when the server counted exactly one reply more than the client
        // received. For example, ReplyCount 7 with received 6 sets it, while received 7 leaves it
        // false.
        session->RepeatPending = counted && session->ReplyCount == received + 1;
    }
    LogLine("connection " + std::to_string(context.Connection) + ": session " + std::to_string(id) +
            " reconnected" + (session->LoggedIn ? " (user " + session->User + ")" : ""));
}

// The credential block: a length byte and the user name, a length byte and
// the password, zeros up to a multiple of 8, enciphered whole. False when
// it does not read so (a wrong encryption password ends here).
bool ReadCredentials(db::Bytes block, db::MessageCipher& cipher, std::string& user, std::string& password) {
    // The block is taken by value, so deciphering it in place changes only this copy.
    cipher.Decipher(block.data(), block.size());
    std::size_t pos = 0;
    auto text = [&](std::string& out) {
        // Checking pos < size first keeps the subtraction from underflowing. With 8 bytes and pos
        // 0, a length byte of 9 exceeds the 7 bytes left and fails.
        if (pos >= block.size() || block[pos] > block.size() - pos - 1) return false;
        out.assign(reinterpret_cast<const char*>(block.data() + pos + 1), block[pos]);
        pos += 1 + block[pos];
        return true;
    };
    if (!text(user) || !text(password)) return false;
    // Everything after the password must be the zero padding.
    return std::all_of(block.begin() + static_cast<std::ptrdiff_t>(pos), block.end(),
                       [](std::uint8_t b) { return b == 0; });
}

void Login(RequestContext& context) {
    const std::uint32_t length = context.In.U32();
    db::Bytes block = context.In.Block();
    const ServerConfig& config = context.Owner.Config();
    const std::string who = "connection " + std::to_string(context.Connection);
    if (!config.AcceptLogins) Refuse(db::TABULA_REMOTENOLOGIN);
    std::string user, password;
    // The stated length must equal the block size, and the block must be a non-empty multiple of 8
    // of at most 512 bytes that reads as credentials. Otherwise the request is refused before any
    // user name is known.
    if (length != block.size() || block.empty() || block.size() % 8 != 0 || block.size() > kMaxCredentialBlock ||
        !ReadCredentials(std::move(block), context.Cipher, user, password)) {
        // The password never reaches the log. The user name is left out here because none was
        // read.
        LogLine(who + ": login refused: unreadable credentials");
        Refuse(db::TABULA_REMOTEINVLOGIN);
    }
    if (!config.CheckLogin(user, password)) {
        LogLine(who + ": login refused for user " + user + ": invalid user name or password");
        Refuse(db::TABULA_REMOTEINVLOGIN);
    }
    // MarkLoggedIn counts only attached sessions of the same user, so a detached session does not
    // use up the per-user limit.
    if (!context.Owner.Sessions().MarkLoggedIn(*context.Session, user, config.MaxConnectionsPerUser)) {
        LogLine(who + ": login refused for user " + user + ": connection limit of the user reached");
        Refuse(db::TABULA_REMOTEMAXCONNECT);
    }
    LogLine(who + ": user " + user + " logged in (session " + std::to_string(context.Session->Id) + ")");
}

void SessionParams(RequestContext& context) {
    // Starts from the current settings, so any field this request does not carry keeps its value.
    db::SessionSettings settings = context.Session->Settings;
    settings.ForceBufferFlush = context.In.Bool();
    settings.StrictChangeDetection = context.In.Bool();
    settings.LockRetryCount = context.In.U8();
    settings.LockWaitTime = context.In.U16();
    // Byte 0 selects pessimistic locking; any other value selects optimistic.
    settings.Protocol = context.In.U8() == 0 ? db::LockProtocol::lpPessimistic : db::LockProtocol::lpOptimistic;
    settings.ProgressSteps = context.In.U16();
    context.Session->Settings = settings;
    // ApplySettings changes only a storage session that already exists; the copy in Settings is
    // kept as well.
    context.Session->Objects->ApplySettings(settings);
}

void Logout(RequestContext& context) {
    LogLine("connection " + std::to_string(context.Connection) + ": session " +
            std::to_string(context.Session->Id) + " logged out");
    // Removing the entry drops the table's reference and resetting context.Session drops this
    // request's. CloseAfter asks for the connection to be closed after this request.
    context.Owner.Sessions().Remove(*context.Session);
    context.Session.reset();
    context.CloseAfter = true;
}

}  // namespace

// Registers each session-level handler under its request code. Ping and call-back answers are
// accepted and do nothing here.
void AddSessionRequests(RequestDispatcher& dispatcher) {
    dispatcher.Add(db::REQUEST_CONNECTPARAMS, ConnectParams, false);
    dispatcher.Add(db::REQUEST_RECONNECT, Reconnect, false);
    dispatcher.Add(db::REQUEST_LOGIN, Login, false);
    dispatcher.Add(db::REQUEST_LOGOUT, Logout, false, false);
    dispatcher.Add(db::REQUEST_SESSIONPARAMS, SessionParams);
    dispatcher.Add(db::REQUEST_PING, [](RequestContext&) {}, true, false);
    // Call-back answers only matter while a request waits for them.
    dispatcher.Add(db::REQUEST_CALLBACKRESPONSE, [](RequestContext&) {}, true, false);
}

}  // namespace tabula_server
