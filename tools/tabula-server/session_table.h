// The server's sessions: made by a connect request, re-attached by a
// reconnect request, ended by logout, and kept for a while after their
// connection was lost so that the client can come back to them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/engine/engine_settings.h"

namespace tabula_server {

class SessionObjects;

struct ServerSession {
    ServerSession();
    ~ServerSession();

    std::uint32_t Id = 0;
    // Fixed at connect: who the client is and how it talks.
    std::string ClientAddress;
    std::string ComputerName;  // computer name and process id as the client sent them
    bool Encrypted = false;
    // Set by login through the table (other connections count them).
    bool LoggedIn = false;
    std::string User;
    // Held by the connection that is answering one of the session's requests,
    // so a connection that takes the session over waits for that to end.
    std::mutex Busy;
    db::SessionSettings Settings;
    // The databases, statements and cursors the session has open.
    std::unique_ptr<SessionObjects> Objects;
    std::int64_t ClientVersion = 0;
    // The code and the whole reply message of the last request answered, and
    // the count of final replies sent: a client that reconnects with a count
    // one lower lost that reply and gets it again for the same request.
    std::uint16_t LastCode = 0;
    std::vector<std::uint8_t> LastReply;
    std::uint32_t ReplyCount = 0;
    bool RepeatPending = false;
};

class SessionTable {
public:
    explicit SessionTable(int keepSeconds) : keep_(keepSeconds) {}

    // A new attached session with a fresh identifier; nullptr when
    // maxAttached sessions are attached already.
    std::shared_ptr<ServerSession> Create(const std::string& clientAddress, const std::string& computerName,
                                          bool encrypted, int maxAttached, std::uint64_t& attachment);
    // Takes the session over for a new connection: a kept one, or one whose
    // old connection has not noticed yet that it is gone (that connection
    // then ends at its next look). nullptr when the identifier is unknown
    // or the client is not the one that made the session.
    std::shared_ptr<ServerSession> Reattach(std::uint32_t id, const std::string& computerName, bool encrypted,
                                            std::uint64_t& attachment);
    // True when a kept session could be re-attached without passing maxAttached.
    bool RoomFor(std::uint32_t id, int maxAttached) const;
    // False once another connection took the session over.
    bool StillAttached(const ServerSession& session, std::uint64_t attachment) const;
    // The connection ended without logout: the session is kept.
    void Detach(const ServerSession& session, std::uint64_t attachment);
    // False when the user has maxOfUser attached sessions already (0: no limit).
    bool MarkLoggedIn(ServerSession& session, const std::string& user, int maxOfUser);
    // Logout: the session is gone.
    void Remove(const ServerSession& session);

    // Sessions attached to a connection.
    int AttachedCount() const;
    std::size_t Size() const;

    // Takes out the sessions kept longer than the keep time; the caller
    // frees them outside the table's lock.
    std::vector<std::shared_ptr<ServerSession>> TakeExpired();
    // Takes out every session (shutdown).
    std::vector<std::shared_ptr<ServerSession>> TakeAll();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::shared_ptr<ServerSession> Session;
        std::uint64_t Attachment = 0;  // 0: kept, waiting for a reconnection
        Clock::time_point DetachedAt;
    };
    int CountAttached() const;
    Entry* Find(std::uint32_t id);
    const Entry* Find(std::uint32_t id) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextAttachment_ = 1;
    int keep_;
};

}  // namespace tabula_server
