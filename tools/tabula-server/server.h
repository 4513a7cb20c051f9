// The database server: a listening socket, one thread per connection, the
// session table and the request table; stops when SIGINT or SIGTERM arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "platform/tcp_listener.h"
#include "request_dispatch.h"
#include "server_config.h"
#include "session_table.h"

namespace tabula_server {

class Server {
public:
    explicit Server(ServerConfig config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the listening socket; EServerConfig when that fails.
    void Start();
    // "ADDRESS:PORT" as bound (the real port after port 0).
    std::string ListeningOn() const;
    // Accepts and serves until a stop is asked for; then ends every
    // connection and frees every session with what it holds.
    void Run();

    const ServerConfig& Config() const { return config_; }
    SessionTable& Sessions() { return sessions_; }
    const RequestDispatcher& Dispatcher() const { return dispatcher_; }
    bool Stopping() const;

private:
    struct Worker {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    void Reap(bool all);
    void FreeSessions(bool all);

    ServerConfig config_;
    RequestDispatcher dispatcher_;
    SessionTable sessions_;
    platform::TcpListener listener_;
    std::list<Worker> workers_;
    std::uint64_t connections_ = 0;
};

}  // namespace tabula_server
