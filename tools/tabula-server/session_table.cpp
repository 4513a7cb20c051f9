/*
 * Keeps every session under a random nonzero identifier, together with the attachment number of
 * the connection currently holding it, or 0 when detached. One mutex guards the list. A connect
 * goes through Create, and a reconnect through RoomFor and then Reattach. Detach takes effect only
 * with the current attachment number, so a stale connection cannot detach a session that another
 * connection has taken over. TakeExpired hands out sessions detached longer than the keep time,
 * and TakeAll empties the table.
 */
#include "session_table.h"

#include <random>

#include "base/text.h"
#include "session_objects.h"

namespace tabula_server {

ServerSession::ServerSession() : Objects(std::make_unique<SessionObjects>()) {}
ServerSession::~ServerSession() = default;

// Find takes no lock of its own; every caller here already holds mutex_.
SessionTable::Entry* SessionTable::Find(std::uint32_t id) {
    for (Entry& e : entries_)
        if (e.Session->Id == id) return &e;
    return nullptr;
}

const SessionTable::Entry* SessionTable::Find(std::uint32_t id) const {
    // Reuses the non-const search through const_cast; nothing is modified.
    return const_cast<SessionTable*>(this)->Find(id);
}

std::shared_ptr<ServerSession> SessionTable::Create(const std::string& clientAddress,
                                                    const std::string& computerName, bool encrypted,
                                                    int maxAttached, std::uint64_t& attachment) {
    // Identifiers are hard to guess: a reconnection names its session by it.
    static thread_local std::mt19937 random{std::random_device{}()};
    auto session = std::make_shared<ServerSession>();
    session->ClientAddress = clientAddress;
    session->ComputerName = computerName;
    session->Encrypted = encrypted;
    const std::lock_guard<std::mutex> lock(mutex_);
    // The limit counts attached sessions only, so sessions waiting detached for a reconnect do not
    // block new connects.
    if (CountAttached() >= maxAttached) return nullptr;
    do session->Id = static_cast<std::uint32_t>(random());
    while (session->Id == 0 || Find(session->Id));
    attachment = nextAttachment_++;
    entries_.push_back(Entry{session, attachment, {}});
    return session;
}

std::shared_ptr<ServerSession> SessionTable::Reattach(std::uint32_t id, const std::string& computerName,
                                                      bool encrypted, std::uint64_t& attachment) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = Find(id);
    if (!e || e->Session->ComputerName != computerName || e->Session->Encrypted != encrypted) return nullptr;
    // The fresh number makes the previous connection's number stale, so that connection's later
    // Detach or StillAttached sees a mismatch.
    e->Attachment = attachment = nextAttachment_++;
    return e->Session;
}

bool SessionTable::RoomFor(std::uint32_t id, int maxAttached) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = Find(id);
    return (e && e->Attachment != 0) || CountAttached() < maxAttached;
}

bool SessionTable::StillAttached(const ServerSession& session, std::uint64_t attachment) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = Find(session.Id);
    return e && e->Attachment == attachment;
}

void SessionTable::Detach(const ServerSession& session, std::uint64_t attachment) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = Find(session.Id);
    if (!e || e->Attachment != attachment) return;
    e->Attachment = 0;
    e->DetachedAt = Clock::now();
}

bool SessionTable::MarkLoggedIn(ServerSession& session, const std::string& user, int maxOfUser) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A repeated login of the same user on an already logged-in session skips the count.
    // Otherwise, with a limit of 2 and two attached sessions of "ada" in any letter case, a third
    // login is refused.
    if (maxOfUser > 0 && !(session.LoggedIn && base::SameText(session.User, user))) {
        int n = 0;
        for (const Entry& e : entries_)
            n += e.Attachment != 0 && e.Session->LoggedIn && base::SameText(e.Session->User, user);
        if (n >= maxOfUser) return false;
    }
    session.User = user;
    session.LoggedIn = true;
    return true;
}

void SessionTable::Remove(const ServerSession& session) {
    // Declared before the lock guard, so it is destroyed after the mutex is released. If this was
    // the last reference, the session and its objects are freed outside the lock.
    std::shared_ptr<ServerSession> keepUntilUnlocked;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->Session.get() == &session) {
            keepUntilUnlocked = std::move(it->Session);
            entries_.erase(it);
            break;
        }
}

int SessionTable::CountAttached() const {
    int n = 0;
    for (const Entry& e : entries_) n += e.Attachment != 0;
    return n;
}

int SessionTable::AttachedCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return CountAttached();
}

std::size_t SessionTable::Size() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::vector<std::shared_ptr<ServerSession>> SessionTable::TakeExpired() {
    std::vector<std::shared_ptr<ServerSession>> expired;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    for (auto it = entries_.begin(); it != entries_.end();) {
        // With keep_ at 300, a session detached 301 seconds ago is taken. The caller receives the
        // table's reference and decides when it is freed.
        if (it->Attachment == 0 && now - it->DetachedAt >= std::chrono::seconds(keep_)) {
            expired.push_back(std::move(it->Session));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

std::vector<std::shared_ptr<ServerSession>> SessionTable::TakeAll() {
    std::vector<std::shared_ptr<ServerSession>> all;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_) all.push_back(std::move(e.Session));
    entries_.clear();
    return all;
}

}  // namespace tabula_server
