// What a session holds on the server: its open databases, statements and
// result cursors, each known to the client by a handle that is valid only
// within this session. Everything is released when the session goes.
#pragma once

namespace tabula_server {

class SessionObjects {
public:
    SessionObjects();
    ~SessionObjects();
    SessionObjects(const SessionObjects&) = delete;
    SessionObjects& operator=(const SessionObjects&) = delete;
};

}  // namespace tabula_server
