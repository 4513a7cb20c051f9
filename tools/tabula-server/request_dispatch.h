// The table from request code to handler. Each group of requests (session,
// databases, statements, cursors) registers its handlers in one function;
// a code without a handler is answered with 11308.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace tabula_server {

struct RequestContext;

using RequestHandler = std::function<void(RequestContext&)>;

struct RequestEntry {
    RequestHandler Handler;
    bool NeedsLogin = true;
    // PING, LOGOUT and CALLBACKRESPONSE are never answered.
    bool Replies = true;
};

class RequestDispatcher {
public:
    void Add(std::uint16_t code, RequestHandler handler, bool needsLogin = true, bool replies = true);
    const RequestEntry* Find(std::uint16_t code) const;

private:
    std::map<std::uint16_t, RequestEntry> entries_;
};

// The groups of requests the server answers.
void AddSessionRequests(RequestDispatcher& dispatcher);
void AddDatabaseRequests(RequestDispatcher& dispatcher);

}  // namespace tabula_server
