// Remote replies as the client reads them: the client's own connection and
// query code (RemoteLink, the remote statement and cursor) runs a session
// against a scripted database server on the loopback interface whose
// replies come from the input. The server side answers each request the
// client sends with the next message of its connection; when a connection's
// messages run out (or a raw one is not whole messages) it closes, and a
// further connection takes the next list (reconnection), or is closed at
// once when none is left. Flags byte:
//   bit 0     raw: the messages are whole replies as sent, not built
//   bits 1-2  compression level the client asks for and replies are built with
//   bit 3     encryption: the client asks for it; built replies after the
//             first of each connection are enciphered with the default password
//   bit 4     the execution asks for the plan
//   bit 5     the progress handlers ask the server to stop
//   bit 6     rows are asked for five at a time
//   bit 7     no credentials in the settings: the login event gives them
// With VESTARO_FUZZ_TRACE set, the client's requests and what ended the
// session are written to standard error.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "base/little_endian.h"
#include "db/client/remote_link.h"
#include "db/client/remote_query.h"
#include "db/engine/field_text.h"
#include "db/engine/record_image.h"
#include "db/remote/message_transport.h"
#include "db/remote/request_codes.h"
#include "fuzz_support.h"
#include "platform/tcp_listener.h"
#include "remote_script.h"

namespace {

constexpr int kWaitMs = 5000;
constexpr int kMaxRows = 64;
constexpr std::size_t kPrefixSize = 20;  // signature and total length

struct Setup {
    bool Raw, Encryption, WantPlan, StopAsked, ReadAhead, LoginEvent;
    std::uint8_t Level;
};

Setup SetupFromFlags(std::uint8_t flags) {
    return Setup{(flags & 1) != 0,    (flags & 8) != 0,    (flags & 16) != 0,
                 (flags & 32) != 0,   (flags & 64) != 0,   (flags & 128) != 0,
                 fuzz::LevelFromBits(flags >> 1)};
}

// True when the bytes are one or more messages with possible lengths, each
// complete.
bool WholeMessages(const db::Bytes& bytes) {
    if (bytes.empty()) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < kPrefixSize) return false;
        const std::uint32_t total = base::GetLE<std::uint32_t>(bytes.data() + at + kPrefixSize - 4);
        if (!db::ValidTotalLength(total) || total > bytes.size() - at) return false;
        at += total;
    }
    return true;
}

platform::TcpListener& Listener(std::uint16_t& port) {
    static platform::TcpListener listener;
    static std::uint16_t bound = 0;
    if (!listener.Listening()) {
        if (listener.Listen("127.0.0.1", 0) != 0) std::abort();
        listener.LocalAddress(bound);
    }
    port = bound;
    return listener;
}

// The scripted server of one input, on its own thread.
class ScriptedServer {
public:
    ScriptedServer(const Setup& setup, std::vector<std::vector<std::string>> connections)
        : setup_(setup), connections_(std::move(connections)), cipher_(db::DefaultEncryptionPassword),
          thread_([this] { Run(); }) {}

    // Wakes the accepting thread with a connection of its own and waits for it.
    ~ScriptedServer() {
        stop_ = true;
        std::uint16_t port = 0;
        Listener(port);
        platform::TcpSocket wake;
        if (wake.Open() == 0) wake.Connect("127.0.0.1", port);
        thread_.join();
    }

private:
    void Run() {
        std::uint16_t port = 0;
        platform::TcpListener& listener = Listener(port);
        for (std::size_t c = 0;; ++c) {
            platform::TcpSocket socket;
            if (listener.Accept(kWaitMs, socket) != 0 || stop_) return;
            if (c < connections_.size()) Serve(socket, connections_[c]);
        }
    }

    // One reply per request received; then the end of the connection.
    void Serve(platform::TcpSocket& socket, const std::vector<std::string>& pieces) {
        const db::Digest signature = db::Md5(db::kDefaultEngineSignature);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const auto deadline = db::TransferClock::now() + std::chrono::milliseconds(kWaitMs);
            try {
                db::ReceiveMessage(socket, signature, deadline);
            } catch (const db::ERemoteFrame&) {
                return;  // the client closed or gave up
            }
            db::Bytes reply;
            bool whole = true;
            if (setup_.Raw) {
                reply.assign(pieces[i].begin(), pieces[i].end());
                whole = WholeMessages(reply);
            } else {
                const fuzz::ScriptMessage message = fuzz::ReadPiece(pieces[i]);
                db::CodecSettings settings;
                settings.ConfiguredLevel = setup_.Level;
                // Connect and reconnect replies, the first of a connection, go plain.
                const bool encipher = setup_.Encryption && i > 0;
                reply = db::BuildMessage(message.Code, message.Payload, settings, encipher ? &cipher_ : nullptr).Message;
            }
            if (!db::SendAll(socket, reply.data(), reply.size())) return;
            // The rest of a message cut short never comes: the connection ends
            // rather than leave the client waiting out its time limit.
            if (!whole) break;
        }
        // Let the client see the end, and wait for it to let go.
        socket.Close();
    }

    Setup setup_;
    std::vector<std::vector<std::string>> connections_;
    db::MessageCipher cipher_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void ReadRows(db::TDataCursor& cursor) {
    for (int rows = 0; rows < kMaxRows && cursor.GetNextRecord() == 0; ++rows) {
        const std::uint8_t* record = cursor.Record();
        if (!record) std::abort();  // a row served must be readable
        for (const db::TFieldDefinition& field : cursor.Fields())
            if (const auto value = db::GetField(field, record); value && field.Type() != db::kTypeBlob)
                (void)db::FieldValueToText(field, *value);
    }
}

void RunSession(const Setup& setup, std::uint16_t port) {
    db::RemoteSettings remote;
    remote.Address = "127.0.0.1";
    remote.Port = port;
    remote.Compression = setup.Level;
    remote.Encryption = setup.Encryption;
    remote.Trace = true;
    if (!setup.LoginEvent) {
        remote.User = "wizusr";
        remote.Password = "marlowe";
    }
    db::RemoteLink link(remote, db::SessionSettings{}, db::Md5(db::kDefaultEngineSignature));
    link.SetReplyTimeLimitMs(kWaitMs);
    int logins = 0;
    link.Events.OnRemoteLogin = [&](std::string& user, std::string& password, bool& proceed) {
        user = "wizusr";
        password = "marlowe";
        proceed = ++logins <= 3;
    };
    link.Events.OnRemoteReconnect = [](bool& proceed, bool&) { proceed = true; };
    static const bool trace = std::getenv("VESTARO_FUZZ_TRACE") != nullptr;
    link.Events.OnRemoteTrace = [](const db::TTraceRecord& record) {
        if (trace && record.Kind == db::trReply)
            std::fprintf(stderr, "%s -> %s\n", record.RequestName.c_str(), record.ReplyStatusName.c_str());
    };
    link.Events.OnRemoteProcedureProgress = [&](const std::string&, std::uint16_t, bool& abort) {
        abort = setup.StopAsked;
    };
    try {
        link.Connect();
        link.Login();
        link.SendSessionParams();
        std::uint32_t database = 0;
        {
            db::RemoteRequest request(link, db::REQUEST_OPENDATADIR);
            request.Params().AddText("FUZZ");
            request.Params().AddBool(false);
            db::ParamReader& reply = request.Exchange();
            database = reply.U32();
            reply.U8();
        }
        db::TRemoteStatement statement(link, database);
        statement.Prepare("SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL", false, -1);
        db::QueryExecuteOptions options;
        options.WantPlan = setup.WantPlan;
        options.OnProgress = [&](int) { return !setup.StopAsked; };
        db::QueryExecuteResult result = statement.Execute(options);
        if (result.Cursor) {
            if (auto* remoteCursor = dynamic_cast<db::TRemoteCursor*>(result.Cursor.get()))
                remoteCursor->ReadAhead = setup.ReadAhead ? 5 : 1;
            ReadRows(*result.Cursor);
            (void)result.Cursor->GetPriorRecord();
            result.Cursor->SetToBegin();
            ReadRows(*result.Cursor);
        }
    } catch (const base::Exception& e) {
        // Whatever the replies make the client raise is a normal outcome.
        if (std::getenv("VESTARO_FUZZ_TRACE")) std::fprintf(stderr, "session ended: %s\n", e.Message().c_str());
    }
    link.Logout();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Setup setup = SetupFromFlags(fuzz::TakeFlags(data, size));
    std::uint16_t port = 0;
    Listener(port);
    ScriptedServer server(setup, fuzz::SplitScript(std::string_view(reinterpret_cast<const char*>(data), size)));
    RunSession(setup, port);
    return 0;
}
