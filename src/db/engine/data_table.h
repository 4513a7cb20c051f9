// One table of a database directory: its three files, its lock slot, and
// the writes that add and delete records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/engine/directory_locks.h"
#include "db/engine/index_file.h"
#include "db/engine/table_data_file.h"

namespace db {

class TStorageSession;

// A table's name as the directory knows it: trimmed, without the data
// extension when it was given with one ("winkel.DAT" is the table winkel).
std::string TableBaseName(const std::string& table, const std::string& dataExtension);

// The three file names of a table: the name is trimmed; an extension equal to
// the data extension (ignoring case) is replaced, else the wanted one appended.
std::string TableFileName(const std::string& directory, const std::string& table, const std::string& dataExtension,
                          const std::string& wantedExtension);

class TDataTable {
public:
    // locks is null for the in-memory database, which has no lock file; the
    // files are those of the environment.
    TDataTable(std::string name, std::string directory, TDataDirectoryLocks* locks, bool directoryReadOnly,
               const TStorageSession& session, platform::Environment& environment);
    ~TDataTable();

    // Opens the files, loads and checks the headers (steps of a first open).
    void Open(bool exclusive);
    // Pending headers written; index, BLOB and data files closed.
    void Close();

    const std::string& Name() const { return name_; }
    const TableErrorSite& Site() const { return site_; }
    TTableDataFile& Data() { return data_; }
    const TTableDataFile& Data() const { return data_; }
    TIndexFile& Index() { return index_; }
    TBlobFile* Blob() { return blob_.get(); }
    const EngineSettings& Settings() const;
    const SessionSettings& Session() const;

    int OpenCount = 0;
    bool Exclusive() const { return exclusive_; }
    bool ReadOnly() const { return readOnly_; }
    bool InMemory() const { return locks_ == nullptr; }
    bool IndexMustBeRebuilt = false;
    int LockSlot() const { return slot_; }

    // Table read lock, held by the guard (nothing is locked for exclusive or
    // read-only tables, nor in the memory database).
    TRangeLock HoldReadLock();
    // The same lock handed over: a token for the unlock (0 when nothing was locked).
    std::uint64_t ReadLock() { return HoldReadLock().Dismiss(); }
    void ReadUnlock(std::uint64_t token);
    // Table write lock, held by the guard (nothing is locked for exclusive
    // or read-only tables).
    TRangeLock HoldWriteLock();
    // Reloads the data, index and BLOB headers; true when the data header's
    // change counter moved.
    bool ReloadHeaders();
    // Reloads the data header, and the other two only when its change
    // counter moved (which it returns).
    bool ReloadHeadersIfChanged();
    // Goes up whenever a reload finds the table changed or this process
    // writes to it, so that every cursor on the table notices, not only the
    // one whose reload saw the change.
    std::uint64_t Generation() const { return generation_; }

    // Inserts a record under the table write lock: values hold the data bytes
    // of each stored field in number order (nothing = null; an AutoInc field
    // left null is numbered). Returns the record number used.
    std::int32_t InsertRecord(const std::vector<std::optional<std::string>>& values);
    // Deletes live record n (8710 when there is no such live record).
    void DeleteRecord(std::int32_t recordNumber);

private:
    void RequireWritable() const;
    std::int32_t TakeFreeSlot(std::vector<std::uint8_t>& scratch);

    std::string name_;
    std::string directory_;
    TableErrorSite site_;
    TDataDirectoryLocks* locks_;
    bool directoryReadOnly_;
    const TStorageSession& session_;
    TTableDataFile data_;
    TIndexFile index_;
    std::unique_ptr<TBlobFile> blob_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    int slot_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace db
