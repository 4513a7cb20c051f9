/*
 * Keeps a session's databases, statements and cursors in three maps, under handles drawn from one
 * shared counter. A handle the session does not hold raises an engine error. Freeing cascades:
 * closing a database frees its statements, and freeing a statement frees its cursor. The storage
 * session is made lazily at the first Storage call and is released after everything that reads
 * through it.
 */
#include "session_objects.h"

#include <vector>

#include "db/engine/engine_error.h"

namespace tabula_server {
namespace {

[[noreturn]] void UnknownHandle(const char* kind, std::uint32_t handle) {
    db::EngineErrorContext context;
    context.Message = std::string("No ") + kind + " with handle " + std::to_string(handle) + " in this session";
    throw db::ETabulaEngineError(db::TABULA_REMOTEINVREQUEST, context);
}

template <class Map>
auto& Lookup(Map& map, std::uint32_t handle, const char* kind) {
    const auto it = map.find(handle);
    if (it == map.end()) UnknownHandle(kind, handle);
    return it->second;
}

}  // namespace

SessionObjects::SessionObjects() = default;

SessionObjects::~SessionObjects() {
    // Cursors and statements before the storage session they read through.
    cursors_.clear();
    statements_.clear();
    databases_.clear();
    storage_.reset();
}

db::TStorageSession& SessionObjects::Storage(const db::SessionSettings& settings) {
    // Only the first call makes the storage session. Later calls return the same one and ignore
    // their settings argument; ApplySettings changes the settings instead.
    if (!storage_) storage_ = std::make_unique<db::TStorageSession>(db::EngineSettings{}, settings);
    return *storage_;
}

void SessionObjects::ApplySettings(const db::SessionSettings& settings) {
    if (storage_) storage_->SetSessionSettings(settings);
}

std::uint32_t SessionObjects::NextHandle() {
    // Skips 0 and any handle still in use in any of the maps. A handle therefore never names two
    // objects, even after the counter wraps past 2^32.
    do ++lastHandle_;
    while (lastHandle_ == 0 || databases_.count(lastHandle_) || statements_.count(lastHandle_) ||
           cursors_.count(lastHandle_));
    return lastHandle_;
}

std::uint32_t SessionObjects::AddDatabase(OpenDatabase database) {
    const std::uint32_t handle = NextHandle();
    databases_.emplace(handle, std::move(database));
    return handle;
}

std::uint32_t SessionObjects::AddStatement(PreparedStatement statement) {
    const std::uint32_t handle = NextHandle();
    statements_.emplace(handle, std::move(statement));
    return handle;
}

std::uint32_t SessionObjects::AddCursor(ResultCursor cursor) {
    const std::uint32_t handle = NextHandle();
    cursors_.emplace(handle, std::move(cursor));
    return handle;
}

OpenDatabase& SessionObjects::Database(std::uint32_t handle) { return Lookup(databases_, handle, "database"); }
PreparedStatement& SessionObjects::Statement(std::uint32_t handle) { return Lookup(statements_, handle, "statement"); }
ResultCursor& SessionObjects::Cursor(std::uint32_t handle) { return Lookup(cursors_, handle, "cursor"); }

// Unlike the other frees, an unknown cursor handle is silently ignored here.
void SessionObjects::FreeCursor(std::uint32_t handle) { cursors_.erase(handle); }

void SessionObjects::FreeStatement(std::uint32_t handle) {
    const auto it = statements_.find(handle);
    if (it == statements_.end()) UnknownHandle("statement", handle);
    // A statement without a SELECT has Cursor 0, which never names a cursor, so nothing is erased
    // then.
    cursors_.erase(it->second.Cursor);
    statements_.erase(it);
}

void SessionObjects::CloseDatabase(std::uint32_t handle) {
    if (!databases_.count(handle)) UnknownHandle("database", handle);
    // Handles are collected first because FreeStatement erases from statements_, which would
    // invalidate this loop's iterator.
    std::vector<std::uint32_t> owned;
    for (const auto& [h, s] : statements_)
        if (s.Database == handle) owned.push_back(h);
    for (std::uint32_t h : owned) FreeStatement(h);
    databases_.erase(handle);
}

}  // namespace tabula_server
