// What a session needs of the database components that belong to it: their
// name, and closing them when the session closes.
#pragma once

#include <string>

namespace db {

class SessionDatabase {
public:
    virtual ~SessionDatabase() = default;
    virtual const std::string& DatabaseName() const = 0;
    // Disconnects the database (Connected := False).
    virtual void CloseDatabase() = 0;
};

}  // namespace db
