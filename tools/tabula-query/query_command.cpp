#include "query_command.h"

#include "base/cp1252.h"
#include "base/exception.h"
#include "base/paths.h"
#include "base/scope_guard.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_query.h"
#include "db/client/tabula_session.h"

namespace tabula_query {
namespace {

// Rows fetched per request from a database server.
constexpr std::uint32_t kServerBlockReadSize = 1000;

// Tab-separated lines converted to UTF-8 into a block that is written out
// whenever it passes kBlockSize, so that the output is never held whole.
class LineWriter {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    explicit LineWriter(std::ostream& out) : out_(out) { block_.reserve(kBlockSize + 4096); }
    void Value(std::size_t column, const std::string& text) {
        if (column != 0) block_ += '\t';
        base::AppendCp1252AsUtf8(block_, text);
    }
    void EndLine() {
        block_ += '\n';
        if (block_.size() >= kBlockSize) Flush();
    }
    // False when the output could not be written.
    bool Flush() {
        out_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
        block_.clear();
        return out_.flush().good();
    }

private:
    std::ostream& out_;
    std::string block_;
};

// A decimal number of at most max, digits only.
std::optional<unsigned> Number(const std::string& text, unsigned max) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

// The default session set up for the request: local files, or the server
// with its login and the connection's options.
void ConfigureSession(db::TTabulaSession& session, const QueryRequest& request) {
    if (!request.server) {
        session.SetSessionType(db::stLocal);
        session.SetActive(true);
        for (const std::string& password : request.passwords) session.AddPassword(password);
        return;
    }
    const ServerRequest& server = *request.server;
    session.SetSessionType(db::stRemote);
    if (server.host.find(':') != std::string::npos)
        session.SetRemoteAddress(server.host);
    else
        session.SetRemoteHost(server.host);
    session.SetRemotePort(server.port);
    session.SetRemoteUser(server.user);
    session.SetRemotePassword(server.password);
    session.SetRemoteEncryption(server.encrypt);
    if (server.encryptionPassword) session.SetRemoteEncryptionPassword(*server.encryptionPassword);
    session.SetRemoteCompression(server.compression);
    session.SetActive(true);
}

}  // namespace

std::optional<QueryRequest> ParseArguments(const std::vector<std::string>& args) {
    QueryRequest request;
    std::vector<std::string> positional;
    std::optional<std::string> server, user, encryptionPassword, compression;
    bool encrypt = false;
    auto takeOnce = [&](std::size_t& i, std::optional<std::string>& into) {
        if (i + 1 >= args.size() || into) return false;
        into = args[++i];
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool ok = true;
        if (a == "--password") {
            if (i + 1 >= args.size()) return std::nullopt;
            request.passwords.push_back(args[++i]);
        } else if (a == "--server") {
            ok = takeOnce(i, server);
        } else if (a == "--user") {
            ok = takeOnce(i, user);
        } else if (a == "--encryption-password") {
            ok = takeOnce(i, encryptionPassword);
        } else if (a == "--compress") {
            ok = takeOnce(i, compression);
        } else if (a == "--encrypt") {
            ok = !encrypt;
            encrypt = true;
        } else {
            positional.push_back(a);
        }
        if (!ok) return std::nullopt;
    }
    if (positional.size() != 2) return std::nullopt;
    request.directory = positional[0];
    request.sql = positional[1];
    if (!server) {
        if (user || encryptionPassword || compression || encrypt) return std::nullopt;
        return request;
    }

    ServerRequest remote;
    if (request.passwords.size() > 1 || (encryptionPassword && !encrypt)) return std::nullopt;
    if (!request.passwords.empty()) remote.password = request.passwords.front();
    request.passwords.clear();
    remote.user = user.value_or("");
    remote.encrypt = encrypt;
    remote.encryptionPassword = encryptionPassword;
    if (compression) {
        const auto level = Number(*compression, 9);
        if (!level) return std::nullopt;
        remote.compression = static_cast<std::uint8_t>(*level);
    }
    // "host", "host:port", "[v6]:port", or a bare IPv6 address (more than one colon).
    std::string host = *server, portText;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        const std::string rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty()) return std::nullopt;
        }
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.find(':');
               colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        portText = host.substr(colon + 1);
        host.resize(colon);
        if (portText.empty()) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    if (!portText.empty()) {
        const auto port = Number(portText, 65535);
        if (!port || *port == 0) return std::nullopt;
        remote.port = static_cast<std::uint16_t>(*port);
    }
    remote.host = host;
    request.server = remote;
    return request;
}

int RunQuery(const QueryRequest& request, std::ostream& out, std::ostream& err) {
    LineWriter lines(out);
    try {
        db::TTabulaSession& session = db::Session();
        ConfigureSession(session, request);
        // The session logs out (remotely) however the query ends.
        const base::ScopeGuard deactivate([&session]() noexcept {
            try {
                session.SetActive(false);
            } catch (...) {
                // A logout that fails changes nothing the user asked for.
            }
        });
        db::TTabulaQuery query;
        // Locally a trailing delimiter makes the argument a directory path,
        // never the name of a database component; on a server it is the
        // database's name.
        query.SetDatabaseName(request.server ? request.directory
                                             : base::IncludeTrailingPathDelimiter(request.directory));
        query.SetSQL(request.sql);
        // Through a server, rows come a block at a time instead of one
        // request per row; locally the setting changes nothing.
        query.SetBlockReadSize(kServerBlockReadSize);
        query.Open();
        const auto& fields = query.Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) lines.Value(i, fields[i]->FieldName());
        lines.EndLine();
        for (; !query.AtEnd(); query.Next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) lines.Value(i, fields[i]->AsString());
            lines.EndLine();
        }
        query.Close();
    } catch (const base::Exception& e) {
        lines.Flush();
        err << base::Cp1252ToUtf8(e.Message()) << "\n";
        return 1;
    }
    if (!lines.Flush()) {
        err << "tabula-query: the output could not be written\n";
        return 1;
    }
    return 0;
}

}  // namespace tabula_query
