// The lock file of a database directory: its list of table lock slots and
// the byte-range lock regions far past its end through which processes
// sharing the directory coordinate.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/engine/engine_file.h"
#include "db/engine/engine_settings.h"
#include "db/engine/range_lock.h"

namespace db {

inline constexpr int kMaxLockSlots = 4096;
inline constexpr std::uint64_t kLockRegionSize = 65535;
inline constexpr std::uint64_t kTransactionRegionSize = 4096;

// An exclusive lock of length bytes at start of the file, tried up to retries
// times waitMs apart.
bool LockWithRetries(const TEngineFile& file, std::uint64_t start, std::uint64_t length, std::uint16_t retries,
                     std::uint16_t waitMs);

class TDataDirectoryLocks {
public:
    // directory ends with a path delimiter; the lock file is a file of the environment.
    TDataDirectoryLocks(std::string directory, const EngineSettings& settings,
                        platform::Environment& environment = platform::SystemEnvironment());

    // Creates the lock file when missing (listing the tables found), then
    // opens it shared. A lock file that cannot be created or opened, or only
    // for reading, makes the directory read-only. A damaged one (too short,
    // an impossible name list) is rebuilt from the tables found when nobody
    // else has it open; otherwise 9217 names it (a short one only after the
    // open's retries).
    void Open();
    bool ReadOnly() const { return readOnly_; }
    const std::string& FileName() const { return fileName_; }

    // The table's 1-based lock slot, added to the list when it is new
    // (9480 when 4096 slots exist).
    int FindSlot(const std::string& tableName);
    const std::vector<std::string>& SlotNames() const { return names_; }

    // Random-byte read lock in the slot's region; its offset is the token
    // for ReadUnlockTable when the guard's lock is handed over. Nothing is
    // locked in a read-only directory. Failures: 10225, 10226 (site names
    // the table and outlives the guard).
    TRangeLock ReadLockTable(int slot, const TableErrorSite& site);
    void ReadUnlockTable(std::uint64_t token, const TableErrorSite& site);
    // The intent byte while waiting, then the whole region. Failures: 10227, 10228.
    TRangeLock WriteLockTable(int slot, const TableErrorSite& site);

    // The lock regions, counted down from a top offset T far past the end of
    // the file: T = FFFFFFFF, or 7FFFFFFFFFFFFFFF with large-file support;
    // H = T - 65 535. Every lock is an exclusive byte-range lock.
    //
    //   region                 offsets                      use
    //   lock-file header       H .. T - 1                   reading the name
    //                                                       list: one random
    //                                                       byte; rewriting
    //                                                       it: all of it
    //   transaction            H - 4096 .. H - 1            all of it
    //   write intent, slot s   H - s                        held while a writer
    //                                                       waits for its table
    //   table, slot s          H - 4096 - s × 65 535,       reader: one random
    //                          65 535 bytes                 byte; writer: all
    //
    // A random-byte lock takes one byte of the region chosen at random and
    // draws again when that byte is taken.
    // (Public for the tests that check the layout.)
    std::uint64_t TopOffset() const;
    std::uint64_t HeaderRegionStart() const { return TopOffset() - kLockRegionSize; }
    std::uint64_t IntentByte(int slot) const { return HeaderRegionStart() - static_cast<std::uint64_t>(slot); }
    std::uint64_t TableRegionStart(int slot) const {
        return HeaderRegionStart() - kTransactionRegionSize - static_cast<std::uint64_t>(slot) * kLockRegionSize;
    }

private:
    std::vector<std::string> TablesFound() const;
    // The slot of a name (0: none), and a new last slot.
    int SlotOf(const std::string& name) const;
    void AddSlot(const std::string& name);
    void CreateLockFile();
    bool TryOpenShared();
    // Rewrites a damaged lock file when no one else has it open; false when
    // someone does.
    bool RebuildUnused();
    // Short: the file ends before its name list does. Damaged: content no
    // writer makes (L below 4 or beyond 4096 names, a name past the list).
    enum class ListState { Intact, Short, Damaged };
    // Rereads the name list when its counter moved.
    ListState ReadSlotList();
    ListState ReadSlotListUnderLock();
    void WriteSlotList();
    // Tries up to retries times, waitMs apart; the lock, or none held. A
    // failing release raises unlockError for site.
    TRangeLock LockRandomByte(std::uint64_t start, std::uint16_t retries, std::uint16_t waitMs,
                              std::uint16_t unlockError, const TableErrorSite& site);
    TRangeLock LockRange(std::uint64_t start, std::uint64_t length, std::uint16_t retries, std::uint16_t waitMs,
                         std::uint16_t unlockError, const TableErrorSite& site);
    [[noreturn]] void Fail(std::uint16_t code) const;

    std::string directory_;
    TableErrorSite directorySite_;  // names the database only
    std::string fileName_;
    const EngineSettings& settings_;
    TEngineFile file_;
    bool readOnly_ = false;
    bool counterSeen_ = false;
    std::uint32_t counter_ = 0;
    std::vector<std::string> names_;                // in slot order
    std::unordered_map<std::string, int> slots_;    // slot by name key
    std::mt19937 random_;
};

}  // namespace db
