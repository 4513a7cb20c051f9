// The storage side of a local session: the settings handed down by the
// engine and session components, the table passwords the user gave, and
// the database directories the session has opened.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/engine_settings.h"
#include "db/engine/table_cipher.h"
#include "db/engine/table_errors.h"

namespace db {

class TDataDirectory;

class TStorageSession {
public:
    TStorageSession(EngineSettings engine, SessionSettings session);
    ~TStorageSession();
    TStorageSession(const TStorageSession&) = delete;
    TStorageSession& operator=(const TStorageSession&) = delete;

    const EngineSettings& Engine() const { return engine_; }
    const SessionSettings& Session() const { return session_; }
    void SetSessionSettings(const SessionSettings& settings) { session_ = settings; }

    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();
    // Raised when an encrypted table matches none of the passwords; true
    // means "search again" (the handler may have added one).
    std::function<bool()> OnPassword;

    // The password that opens a table with this check value; 10498 when none.
    std::shared_ptr<const TablePassword> FindPassword(const Digest& checkValue, const TableErrorSite& site) const;

    // The directory object for a database directory (blank: the current
    // directory), shared by every table the session opens there. The
    // database name "Memory" gives the in-memory database, whatever the
    // directory.
    TDataDirectory& OpenDirectory(const std::string& databaseName, const std::string& directory);

private:
    EngineSettings engine_;
    SessionSettings session_;
    std::vector<std::shared_ptr<const TablePassword>> passwords_;
    std::vector<std::unique_ptr<TDataDirectory>> directories_;
};

}  // namespace db
