// The holder of components (a form or a data module) as the session
// components see it: which session components it owns, and which data sets
// and database components take their session name from an auto-named
// session on the same owner. The owner keeps the components themselves; this
// only links them.
#pragma once

#include <string>
#include <vector>

namespace db {

class TTabulaSession;

// A data set or database component that names the session it works in.
class SessionNameUser {
public:
    virtual ~SessionNameUser() = default;
    virtual void SetSessionName(const std::string& name) = 0;
};

class ComponentOwner {
public:
    ComponentOwner() = default;
    ComponentOwner(const ComponentOwner&) = delete;
    ComponentOwner& operator=(const ComponentOwner&) = delete;

    const std::vector<TTabulaSession*>& Sessions() const { return sessions_; }
    void AddSession(TTabulaSession* session);
    void RemoveSession(TTabulaSession* session);

    const std::vector<SessionNameUser*>& SessionUsers() const { return sessionUsers_; }
    void AddSessionUser(SessionNameUser* user);
    void RemoveSessionUser(SessionNameUser* user);

private:
    std::vector<TTabulaSession*> sessions_;
    std::vector<SessionNameUser*> sessionUsers_;
};

}  // namespace db
