/*
 * Accepts client connections on the configured address and serves each on its own worker thread
 * until a stop is requested. Start must open the listener before Run polls it. After each poll,
 * Run joins workers that have finished and frees sessions that expired. A new connection is
 * refused once the worker count reaches the connection limit plus the handshake allowance. On
 * stop, and again in the destructor, all workers are joined and all sessions freed.
 */
#include "server.h"

#include "connection.h"
#include "platform/tcp_listener.h"
#include "server_log.h"

namespace tabula_server {
namespace {

// Connections that have not yet said who they are may take a few threads
// beyond the connection limit, but no more.
constexpr int kHandshakeAllowance = 16;
// Passed to Accept as its wait. A WSAEWOULDBLOCK result only loops back to the stop check.
constexpr int kPollMs = 200;

}  // namespace

// Both request groups are registered here, before any connection can be served.
Server::Server(ServerConfig config) : config_(std::move(config)), sessions_(config_.SessionKeepSeconds) {
    AddSessionRequests(dispatcher_);
    AddDatabaseRequests(dispatcher_);
}

Server::~Server() {
    // Joins every worker thread, so destruction waits for each connection to end.
    Reap(true);
    FreeSessions(true);
}

void Server::Start() {
    const int error = listener_.Listen(config_.Address, config_.Port);
    if (error != 0)
        throw EServerConfig("Cannot listen on " + (config_.Address.empty() ? std::string("0.0.0.0") : config_.Address) +
                            ":" + std::to_string(config_.Port) + " (socket error " + std::to_string(error) + ")");
}

std::string Server::ListeningOn() const {
    std::uint16_t port = 0;
    const std::string address = listener_.LocalAddress(port);
    // An address containing ':' is bracketed before the port is added, giving "[::1]:port" rather
    // than "::1:port".
    return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

bool Server::Stopping() const { return platform::StopRequested(); }

void Server::Run() {
    while (!Stopping()) {
        platform::TcpSocket socket;
        const int error = listener_.Accept(kPollMs, socket);
        Reap(false);
        FreeSessions(false);
        if (error == platform::WSAEWOULDBLOCK) continue;
        if (error != 0) {
            LogLine("accept failed (socket error " + std::to_string(error) + ")");
            continue;
        }
        // Connection numbers start at 1 and also count refused connections.
        const std::uint64_t number = ++connections_;
        std::uint16_t port = 0;
        const std::string peer = socket.PeerAddress(port);
        // The count includes every live worker, including connections still in their handshake.
        // Reap has just removed the finished workers.
        if (static_cast<int>(workers_.size()) >= config_.MaxConnections + kHandshakeAllowance) {
            LogLine("connection " + std::to_string(number) + " from " + peer + ":" + std::to_string(port) +
                    " refused: too many connections");
            continue;  // the socket closes here
        }
        // The flag is shared by the thread and its Worker and is set only after ServeConnection
        // returns. This lets Reap(false) join a thread without blocking.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back(Worker{std::thread([this, done, number, s = std::move(socket)]() mutable {
                                      ServeConnection(*this, std::move(s), number);
                                      *done = true;
                                  }),
                                  done});
    }
    LogLine("stopping");
    listener_.Close();
    Reap(true);
    FreeSessions(true);
    LogLine("stopped");
}

void Server::Reap(bool all) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (all || *it->Done) {
            if (it->Thread.joinable()) it->Thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::FreeSessions(bool all) {
    const auto gone = all ? sessions_.TakeAll() : sessions_.TakeExpired();
    for (const auto& session : gone)
        LogLine("session " + std::to_string(session->Id) + (all ? " freed at shutdown" : " freed: not reconnected in time"));
}

}  // namespace tabula_server
