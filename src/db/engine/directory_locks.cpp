#include "db/engine/directory_locks.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/little_endian.h"
#include "platform/file_lock.h"
#include "platform/os_error.h"

namespace db {
namespace {

constexpr int kOpenAttempts = 11;
constexpr int kOpenPauseMs = 100;
constexpr std::uint16_t kHeaderLockRetries = 32768;
constexpr std::uint16_t kHeaderLockWaitMs = 3;
// The longest name list: 4096 names of at most 255 characters after their
// length bytes, plus the 4 bytes of L itself.
constexpr std::uint64_t kMaxNameListSize = 4 + static_cast<std::uint64_t>(kMaxLockSlots) * 256;

void Pause(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Names are compared trimmed and ignoring case.
std::string SlotKey(const std::string& name) { return base::UpperCase(base::Trim(name)); }

// The lock file's content: the list of table lock slots. Integers are
// little-endian and unsigned.
//
//   offset  bytes  field
//        0    4    change counter, +1 on every rewrite
//        4    4    L = 4 + the size of the name list
//        8  L - 4  the table names in slot order (slot 1 first), each a
//                  length byte followed by its characters
//
// A table's lock slot is its 1-based position in the list; slots are never
// removed. The locks themselves lie far past the file's end (the regions in
// directory_locks.h) and are never written.
constexpr std::size_t kCounterOffset = 0;
constexpr std::size_t kListSizeOffset = 4;
constexpr std::size_t kNamesOffset = 8;

std::vector<std::uint8_t> EncodeNames(std::uint32_t counter, const std::vector<std::string>& names) {
    std::vector<std::uint8_t> out(kNamesOffset);
    for (const std::string& n : names) {
        const std::size_t len = std::min<std::size_t>(n.size(), 255);
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), n.begin(), n.begin() + static_cast<std::ptrdiff_t>(len));
    }
    PutLE<std::uint32_t>(out.data() + kCounterOffset, counter);
    PutLE<std::uint32_t>(out.data() + kListSizeOffset, static_cast<std::uint32_t>(out.size() - kListSizeOffset));
    return out;
}

}  // namespace

TDataDirectoryLocks::TDataDirectoryLocks(std::string directory, const EngineSettings& settings,
                                         platform::Environment& environment)
    : directory_(std::move(directory)),
      directorySite_{"", directory_},
      fileName_(directory_ + settings.LockFileName),
      settings_(settings),
      file_(TableErrorSite{settings.LockFileName, directory_}, environment),
      random_(std::random_device{}()) {}

std::uint64_t TDataDirectoryLocks::TopOffset() const {
    return settings_.LargeFileSupport ? platform::kLockTopOffset64 : platform::kLockTopOffset32;
}

void TDataDirectoryLocks::Fail(std::uint16_t code) const { RaiseTableError(code, directorySite_); }

void TDataDirectoryLocks::Open() {
    fileName_ = file_.Environment().ResolveName(directory_ + settings_.LockFileName);
    if (!file_.Environment().FileExists(fileName_)) CreateLockFile();
    if (readOnly_) return;
    // The open's budget also covers a lock file held exclusively while it is
    // rebuilt, and one found short while it may still be filled.
    bool opened = false;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        if (TryOpenShared()) {
            opened = true;
            if (file_.ReadOnly()) {
                // Nothing is locked in a read-only directory, so a damaged
                // list does not matter there.
                readOnly_ = true;
                ReadSlotList();
                return;
            }
            const ListState state = ReadSlotListUnderLock();
            if (state == ListState::Intact) return;
            file_.Close();
            if (RebuildUnused()) continue;
            // A short file may still be filled by its creator; impossible
            // content stays as it is while others hold it.
            if (state == ListState::Damaged) break;
        }
        if (attempt < kOpenAttempts) Pause(kOpenPauseMs);
    }
    if (!opened) {
        readOnly_ = true;
        return;
    }
    RaiseTableError(TABULA_READERR, file_.Site());
}

std::vector<std::string> TDataDirectoryLocks::TablesFound() const {
    std::vector<std::string> tables;
    for (const std::string& file : file_.Environment().ListFiles(directory_)) {
        if (base::SameText(base::ExtractFileExt(file), settings_.TableDataExtension))
            tables.push_back(file.substr(0, file.size() - base::ExtractFileExt(file).size()));
        if (tables.size() == static_cast<std::size_t>(kMaxLockSlots)) break;
    }
    return tables;
}

void TDataDirectoryLocks::CreateLockFile() {
    const std::vector<std::uint8_t> content = EncodeNames(0, TablesFound());
    // The file appears with its content in one step; when another process
    // was first, its file is used.
    const std::uint32_t error = file_.Environment().CreateWithContent(fileName_, content.data(), content.size());
    if (error != 0 && error != platform::ERROR_ALREADY_EXISTS) readOnly_ = true;
}

bool TDataDirectoryLocks::TryOpenShared() {
    try {
        file_.Open(fileName_, false);
        return true;
    } catch (const ETabulaEngineError&) {
        return false;
    }
}

bool TDataDirectoryLocks::RebuildUnused() {
    // Only when no other process or session has the file open: slot numbers
    // matter to the holders of locks, and there are none.
    TEngineFile sole(file_.Site(), file_.Environment());
    try {
        sole.Open(fileName_, true);
    } catch (const ETabulaEngineError&) {
        return false;
    }
    if (sole.ReadOnly()) return false;
    const std::vector<std::uint8_t> content = EncodeNames(0, TablesFound());
    sole.Write(0, content.data(), content.size());
    sole.SetSize(content.size());
    sole.Flush();
    return true;
}

TDataDirectoryLocks::ListState TDataDirectoryLocks::ReadSlotListUnderLock() {
    TRangeLock lock =
        LockRandomByte(HeaderRegionStart(), kHeaderLockRetries, kHeaderLockWaitMs, TABULA_LOCKREADUNLOCK, directorySite_);
    if (!lock.Held()) Fail(TABULA_LOCKREADLOCK);
    const ListState state = ReadSlotList();
    lock.Release();
    return state;
}

TDataDirectoryLocks::ListState TDataDirectoryLocks::ReadSlotList() {
    std::uint8_t head[kNamesOffset];
    const std::uint64_t size = file_.Size();
    if (size < sizeof head) return ListState::Short;
    file_.Read(0, head, sizeof head);
    const std::uint32_t counter = GetLE<std::uint32_t>(head + kCounterOffset);
    if (counterSeen_ && counter == counter_) return ListState::Intact;
    // L comes from the file: what 4096 names cannot fill is damage and never
    // an allocation size.
    const std::uint32_t listSize = GetLE<std::uint32_t>(head + kListSizeOffset);
    if (listSize < 4 || listSize > kMaxNameListSize) return ListState::Damaged;
    if (listSize + std::uint64_t{kListSizeOffset} > size) return ListState::Short;
    std::vector<std::uint8_t> list(listSize - 4);
    if (!list.empty()) file_.Read(kNamesOffset, list.data(), list.size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.size();) {
        const std::size_t len = list[i];
        if (i + 1 + len > list.size() || names.size() == static_cast<std::size_t>(kMaxLockSlots))
            return ListState::Damaged;
        names.emplace_back(reinterpret_cast<const char*>(&list[i + 1]), len);
        i += 1 + len;
    }
    // Slots keep their numbers; names not yet known are appended.
    for (const std::string& name : names)
        if (SlotOf(name) == 0) AddSlot(name);
    counter_ = counter;
    counterSeen_ = true;
    return ListState::Intact;
}

void TDataDirectoryLocks::WriteSlotList() {
    ++counter_;
    const std::vector<std::uint8_t> content = EncodeNames(counter_, names_);
    file_.Write(0, content.data(), content.size());
    file_.SetSize(content.size());
    file_.Flush();
}

int TDataDirectoryLocks::SlotOf(const std::string& name) const {
    const auto it = slots_.find(SlotKey(name));
    return it == slots_.end() ? 0 : it->second;
}

void TDataDirectoryLocks::AddSlot(const std::string& name) {
    names_.push_back(name);
    slots_.emplace(SlotKey(name), static_cast<int>(names_.size()));
}

int TDataDirectoryLocks::FindSlot(const std::string& tableName) {
    const std::string name = base::Trim(tableName);
    if (readOnly_) return SlotOf(name);
    TRangeLock header = LockRange(HeaderRegionStart(), kLockRegionSize, kHeaderLockRetries, kHeaderLockWaitMs,
                                  TABULA_LOCKWRITEUNLOCK, directorySite_);
    if (!header.Held()) Fail(TABULA_LOCKWRITELOCK);
    // Damaged while this process holds it: others may hold it too.
    if (ReadSlotList() != ListState::Intact) file_.Fail(TABULA_READERR);
    int slot = SlotOf(name);
    if (slot == 0) {
        if (names_.size() >= static_cast<std::size_t>(kMaxLockSlots)) Fail(TABULA_DATABASEFULL);
        AddSlot(name);
        WriteSlotList();
        slot = static_cast<int>(names_.size());
    }
    header.Release();
    return slot;
}

TRangeLock TDataDirectoryLocks::LockRandomByte(std::uint64_t start, std::uint16_t retries, std::uint16_t waitMs,
                                               std::uint16_t unlockError, const TableErrorSite& site) {
    std::uniform_int_distribution<std::uint64_t> pick(1, kLockRegionSize);
    for (unsigned attempt = 1; attempt <= retries; ++attempt) {
        const std::uint64_t offset = start + pick(random_) - 1;
        if (file_.TryLock(offset, 1)) return TRangeLock(file_, offset, 1, unlockError, site);
        if (attempt < retries) Pause(waitMs);
    }
    return {};
}

bool LockWithRetries(const TEngineFile& file, std::uint64_t start, std::uint64_t length, std::uint16_t retries,
                     std::uint16_t waitMs) {
    for (unsigned attempt = 1; attempt <= retries; ++attempt) {
        if (file.TryLock(start, length)) return true;
        if (attempt < retries) Pause(waitMs);
    }
    return false;
}

TRangeLock TDataDirectoryLocks::LockRange(std::uint64_t start, std::uint64_t length, std::uint16_t retries,
                                          std::uint16_t waitMs, std::uint16_t unlockError, const TableErrorSite& site) {
    if (!LockWithRetries(file_, start, length, retries, waitMs)) return {};
    return TRangeLock(file_, start, length, unlockError, site);
}

TRangeLock TDataDirectoryLocks::ReadLockTable(int slot, const TableErrorSite& site) {
    if (readOnly_ || slot <= 0) return {};
    TRangeLock lock = LockRandomByte(TableRegionStart(slot), settings_.TableReadLockRetryCount,
                                     settings_.TableReadLockWaitTime, TABULA_READUNLOCK, site);
    if (!lock.Held()) RaiseTableError(TABULA_READLOCK, site);
    return lock;
}

void TDataDirectoryLocks::ReadUnlockTable(std::uint64_t token, const TableErrorSite& site) {
    if (token != 0) TRangeLock(file_, token, 1, TABULA_READUNLOCK, site).Release();
}

TRangeLock TDataDirectoryLocks::WriteLockTable(int slot, const TableErrorSite& site) {
    if (readOnly_ || slot <= 0) return {};
    const std::uint16_t retries = settings_.TableWriteLockRetryCount;
    const std::uint16_t wait = settings_.TableWriteLockWaitTime;
    TRangeLock intent = LockRange(IntentByte(slot), 1, retries, wait, TABULA_WRITEUNLOCK, site);
    if (!intent.Held()) RaiseTableError(TABULA_WRITELOCK, site);
    TRangeLock region = LockRange(TableRegionStart(slot), kLockRegionSize, retries, wait, TABULA_WRITEUNLOCK, site);
    if (!region.Held()) RaiseTableError(TABULA_WRITELOCK, site);
    // The intent byte only bridges the wait; the region now keeps readers out.
    intent.Release();
    return region;
}

}  // namespace db
