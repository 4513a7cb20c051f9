// A database directory as one session sees it: its lock file and the tables
// the session has open there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/data_table.h"
#include "db/engine/directory_locks.h"

namespace db {

class TStorageSession;

// Whether a database name names the in-memory database.
bool IsMemoryDatabase(const std::string& databaseName);
// The files of the in-memory database, shared by every session of the process.
platform::Environment& MemoryDatabaseEnvironment();

// What creating a table needs besides its fields.
struct TableCreateParams {
    std::uint32_t LocaleId = 0;
    std::uint16_t UserMajorVersion = 0;
    std::uint16_t UserMinorVersion = 0;
    std::int64_t LastAutoInc = -1;  // -1: start at 0
    std::uint32_t BlobBlockSize = 512;
    std::uint32_t IndexPageSize = 4096;
    std::string Description;
    bool Encrypted = false;
    std::string Password;
};

class TDataDirectory {
public:
    // The database "Memory" (any case) is the in-memory database: its
    // tables are memory files of this process and it has no lock file.
    TDataDirectory(std::string databaseName, std::string path, const TStorageSession& session);
    ~TDataDirectory();

    const std::string& DatabaseName() const { return databaseName_; }
    const std::string& Path() const { return path_; }
    bool ReadOnly() const { return locks_.ReadOnly(); }
    bool InMemory() const { return &environment_ == &MemoryDatabaseEnvironment(); }
    TDataDirectoryLocks& Locks() { return locks_; }

    // Opens the table (or shares the open one: 11013 when either open is
    // exclusive) and counts the open. Fails leaving nothing open.
    TDataTable& OpenTable(const std::string& tableName, bool exclusive);
    // One open fewer; the last one closes the files.
    void CloseTable(TDataTable& table);

    // Writes the files of a new table (13060 when it exists already).
    void CreateTable(const std::string& tableName, std::vector<TFieldDefinition> fields,
                     const TableCreateParams& params);
    // True when the table's data file exists.
    bool TableExists(const std::string& tableName) const;
    // Removes the table's files (data, index, BLOB); 11013 while it is open
    // here or elsewhere, 11010 when it does not exist.
    void DeleteTable(const std::string& tableName);

private:
    std::string databaseName_;
    std::string path_;
    const TStorageSession& session_;
    platform::Environment& environment_;
    TDataDirectoryLocks locks_;
    std::vector<std::unique_ptr<TDataTable>> tables_;  // sorted by trimmed name, ignoring case
};

}  // namespace db
