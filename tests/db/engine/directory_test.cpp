// Opening tables in a shared directory: file names, the lock file and its
// slots, sharing and exclusive opens, read-only directories, reading in
// physical order, and noticing what other sessions and processes write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "db/engine/data_directory.h"
#include "db/engine/field_text.h"
#include "db/engine/table_cursor.h"
#include "storage_test_support.h"

using namespace db;
using namespace storage_test;

namespace {

// The three columns every table here gets: two strings of up to 20 bytes, then a 32-bit integer at
// index 2, which Numbers reads back.
std::vector<TFieldDefinition> SampleFields() {
    return {Field("KLANTNUMMER", kTypeString, 0, 20), Field("BTWNUMMER", kTypeString, 0, 20),
            Field("AANTAL", kTypeInteger)};
}

// Passes the integer as its four raw bytes in host byte order; Numbers turns them back into an
// integer with memcpy.
std::optional<std::string> Int(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Each test gets a fresh scratch directory and one default session; further sessions in a test
// stand for other users of the same directory.
class Directory : public ::testing::Test {
protected:
    Directory() : session_(EngineSettings{}, SessionSettings{}) {}

    void CreateWithRecords(int count, const std::string& name = "WINKEL") {
        CreateWithRecords(session_, count, name);
    }
    // Creates the table and inserts records 1..count, each with KLANTNUMMER "K<i>", a null
    // BTWNUMMER and AANTAL i. It closes the table again, so the helper leaves no open count
    // behind. A count of 0 gives an empty table.
    void CreateWithRecords(TStorageSession& session, int count, const std::string& name = "WINKEL") {
        TDataDirectory& d = session.OpenDirectory("", dir_.Path());
        d.CreateTable(name, SampleFields(), {});
        TDataTable& t = d.OpenTable(name, false);
        for (int i = 1; i <= count; ++i) t.InsertRecord({"K" + std::to_string(i), std::nullopt, Int(i)});
        d.CloseTable(t);
    }
    // The AANTAL values of a cursor's records, in the order it visits them.
    static std::vector<int> Numbers(TTableCursor& cursor) {
        std::vector<int> numbers;
        // First places the cursor before the first record and each Next moves onto one. An empty
        // table therefore yields no numbers, and a second call rescans from the start.
        cursor.First();
        while (cursor.Next()) {
            const auto v = GetField(cursor.Fields()[2], cursor.Record());
            std::int32_t n = 0;
            // The field bytes are copied out instead of cast, so the record buffer need not be
            // aligned for an int32.
            std::memcpy(&n, v->data(), 4);
            numbers.push_back(n);
        }
        return numbers;
    }

    ScratchDir dir_;
    TStorageSession session_;
};

TEST_F(Directory, TableNamesAndFileNames) {
    CreateWithRecords(1);
    // The expected names show three rules. The name is trimmed. A data extension in any case is
    // replaced by the wanted one, so "winkel.DAT" gives "winkel.blb". Any other extension is kept,
    // so "winkel.old" gives "winkel.old.dat".
    EXPECT_EQ(TableFileName("D/", " WINKEL ", ".dat", ".idx"), "D/WINKEL.idx");
    EXPECT_EQ(TableFileName("D/", "winkel.DAT", ".dat", ".blb"), "D/winkel.blb");
    EXPECT_EQ(TableFileName("D/", "winkel.old", ".dat", ".dat"), "D/winkel.old.dat");
    // A directory given without its delimiter, a name in another case with
    // its extension: the same files.
    TStorageSession other(EngineSettings{}, SessionSettings{});
    std::string path = dir_.Path();
    // Path ends in the delimiter, so dropping its last character gives the directory without it.
    path.pop_back();
    TTableCursor cursor(other, "", path, "winkel.DAT");
    EXPECT_EQ(Numbers(cursor), std::vector<int>{1});
    // The cursor named "winkel.DAT" but resolved to the file that already exists under its stored
    // case.
    EXPECT_EQ(cursor.Table().Data().File().FileName(), dir_.File("WINKEL.dat"));
}

TEST_F(Directory, FilesWrittenOnWindowsAreFoundInAnyCase) {
    CreateWithRecords(2);
    std::filesystem::rename(dir_.File("WINKEL.dat"), dir_.File("WINKEL.DAT"));
    std::filesystem::rename(dir_.File("WINKEL.idx"), dir_.File("winkel.IDX"));
    std::filesystem::rename(dir_.File("tabula.lck"), dir_.File("TABULA.LCK"));
    TStorageSession other(EngineSettings{}, SessionSettings{});
    TTableCursor cursor(other, "", dir_.Path(), "Winkel");
    EXPECT_EQ(Numbers(cursor), (std::vector<int>{1, 2}));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("tabula.lck")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("WINKEL.idx")));
}

TEST_F(Directory, MissingDirectoryNamesTheTable) {
    TStorageSession other(EngineSettings{}, SessionSettings{});
    try {
        // A directory that does not exist. The error still names the table and carries the
        // not-found code.
        TTableCursor cursor(other, "", dir_.File("nergens"), "WINKEL");
        FAIL() << "opened";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.EngineErrorCode, TABULA_OSENOENT);
        EXPECT_EQ(e.Message(), "TABULA Engine Error # 11010 Table or backup file 'WINKEL' does not exist");
    }
}

TEST_F(Directory, SharedOpensShareOneTableAndExclusiveOnesAreRefused) {
    CreateWithRecords(1);
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    TDataTable& a = d.OpenTable("WINKEL", false);
    // A second shared open in another case returns the same TDataTable and raises its OpenCount.
    // It does not open the file again.
    TDataTable& b = d.OpenTable("winkel", false);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.OpenCount, 2);
    // An exclusive open is refused while any shared open of the table is held, including one by
    // the caller itself.
    EXPECT_EQ(ErrorCodeOf([&] { d.OpenTable("WINKEL", true); }), TABULA_OSEACCES);
    // Another session of this process shares the operating-system file.
    TStorageSession other(EngineSettings{}, SessionSettings{});
    CursorOptions exclusive;
    exclusive.Exclusive = true;
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "WINKEL", exclusive); }), TABULA_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "WINKEL"); }), 0);
    d.CloseTable(a);
    d.CloseTable(b);
    // Both closes bring the open count back to zero. Only then does the other session get its
    // exclusive open.
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "WINKEL", exclusive); }), 0);
}

TEST_F(Directory, LockFileListsTablesAndGivesSlots) {
    CreateWithRecords(0, "EEN");
    CreateWithRecords(0, "TWEE");
    // The lock file was created with the directory listing (empty then);
    // slots are added as tables are opened.
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    TDataTable& een = d.OpenTable("EEN", false);
    TDataTable& twee = d.OpenTable("TWEE", false);
    // Slots are handed out from 1, in the order the tables are first opened.
    EXPECT_EQ(een.LockSlot(), 1);
    EXPECT_EQ(twee.LockSlot(), 2);
    d.CloseTable(een);
    d.CloseTable(twee);
    const auto bytes = ReadFileBytes(dir_.File("tabula.lck"));
    // The file is 8 leading bytes followed by the length-prefixed names ("\x03EEN" is 4 bytes and
    // "\x04TWEE" is 5). The word at offset 4 counts itself plus the names: 4 + 9 = 13, which is
    // the file size 17 minus 4.
    ASSERT_EQ(bytes.size(), 8u + 4 + 5);
    EXPECT_EQ(GetLE<std::uint32_t>(&bytes[4]), 4u + 4 + 5);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.end()), "\x03" "EEN" "\x04" "TWEE");

    // A new lock file lists the data files already there.
    std::filesystem::remove(dir_.File("tabula.lck"));
    TStorageSession other(EngineSettings{}, SessionSettings{});
    // With the lock file removed, the next directory open rebuilds it from the data files on disk,
    // so it lists both tables.
    EXPECT_EQ(other.OpenDirectory("", dir_.Path()).Locks().SlotNames().size(), 2u);

    const TDataDirectoryLocks& locks = d.Locks();
    // The lock regions sit at the top of the 32-bit range. The header region starts at 0xFFFF0000,
    // and the intent byte of slot 2 lies 2 below it, at 0xFFFEFFFE. The region of slot 1 lies
    // below a 4096-byte span plus 65535 more, at 0xFFFDF001.
    EXPECT_EQ(locks.HeaderRegionStart(), 0xFFFFFFFFull - 65535);
    EXPECT_EQ(locks.IntentByte(2), 0xFFFFFFFFull - 65535 - 2);
    EXPECT_EQ(locks.TableRegionStart(1), 0xFFFFFFFFull - 65535 - 4096 - 65535);
}

TEST_F(Directory, LockFileWithANameListLongerThanTheFileIsAReadError) {
    CreateWithRecords(1);
    // The second value makes the list size far larger than the 17-byte file.
    PatchFile<std::uint32_t>(dir_.File("tabula.lck"), 0, 99);          // a new list to read
    PatchFile<std::uint32_t>(dir_.File("tabula.lck"), 4, 0x7FFFFFF0u);  // far longer than the file
    // This session still holds it, so it cannot be rebuilt.
    TStorageSession other(EngineSettings{}, SessionSettings{});
    try {
        // This session still holds the directory, so the damaged file cannot be rebuilt. The open
        // fails with a read error that names the lock file.
        other.OpenDirectory("", dir_.Path());
        ADD_FAILURE() << "opened";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.Message(), "TABULA Engine Error # 9217 Error reading from the table or backup file 'tabula.lck'");
    }
    // Here L + 4 = 15 still fits in the 17-byte file. The error can therefore come only from
    // checking the name's length byte against the list.
    PatchFile<std::uint32_t>(dir_.File("tabula.lck"), 4, 4 + 7);  // one name claiming 6 of 5 bytes
    PatchFile<std::uint8_t>(dir_.File("tabula.lck"), 8, 7);
    TStorageSession third(EngineSettings{}, SessionSettings{});
    EXPECT_EQ(ErrorCodeOf([&] { third.OpenDirectory("", dir_.Path()); }), TABULA_READERR);
}

TEST_F(Directory, FullLockFileRefusesANewTable) {
    CreateWithRecords(0, "NIEUW");
    std::vector<std::string> names;
    // The list is exactly full with T0 to T(kMaxLockSlots-1), and none of them is NIEUW. A table
    // that is not listed finds no free slot.
    for (int i = 0; i < kMaxLockSlots; ++i) names.push_back("T" + std::to_string(i));
    WriteFileBytes(dir_.File("tabula.lck"), LockFileContent(77, names));
    TStorageSession other(EngineSettings{}, SessionSettings{});
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "NIEUW"); }), TABULA_DATABASEFULL);
    // Being listed is not enough: T4095 has a slot but no data file, so its open reports
    // not-found.
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "T4095"); }), TABULA_OSENOENT);
    // A full list that already holds the table opens it in its slot.
    names.back() = "NIEUW";
    WriteFileBytes(dir_.File("tabula.lck"), LockFileContent(78, names));
    TStorageSession third(EngineSettings{}, SessionSettings{});
    TTableCursor cursor(third, "", dir_.Path(), "NIEUW");
    // Slots count from 1, so the last entry of a full list is slot kMaxLockSlots.
    EXPECT_EQ(cursor.Table().LockSlot(), kMaxLockSlots);
}

TEST_F(Directory, DeleteTableRemovesItsFilesOnlyWhenNobodyHasItOpen) {
    CreateWithRecords(1);
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    EXPECT_TRUE(d.TableExists("winkel"));
    {
        TTableCursor cursor(session_, "", dir_.Path(), "WINKEL");
        // A cursor of this same session holding the table is enough to refuse the delete.
        EXPECT_EQ(ErrorCodeOf([&] { d.DeleteTable("WINKEL"); }), TABULA_OSEACCES);
    }
    {
        TStorageSession other(EngineSettings{}, SessionSettings{});
        TTableCursor cursor(other, "", dir_.Path(), "WINKEL");
        EXPECT_EQ(ErrorCodeOf([&] { d.DeleteTable("WINKEL"); }), TABULA_OSEACCES);
    }
    // The name is accepted in another case and with its data extension. The delete also removes
    // the index file, as the next check shows.
    EXPECT_EQ(ErrorCodeOf([&] { d.DeleteTable("winkel.dat"); }), 0);
    EXPECT_FALSE(d.TableExists("WINKEL"));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("WINKEL.idx")));
    // Deleting a table that is already gone reports not-found instead of succeeding silently.
    EXPECT_EQ(ErrorCodeOf([&] { d.DeleteTable("WINKEL"); }), TABULA_OSENOENT);
}

TEST_F(Directory, MemoryDatabaseKeepsItsTablesInThisProcessOnly) {
    TDataDirectory& memory = session_.OpenDirectory("memory", dir_.Path());
    EXPECT_TRUE(memory.InMemory());
    EXPECT_FALSE(memory.ReadOnly());
    memory.CreateTable("RESULT", SampleFields(), {});
    {
        TDataTable& t = memory.OpenTable("RESULT", false);
        t.InsertRecord({"A", std::nullopt, Int(1)});
        t.InsertRecord({"B", std::nullopt, Int(2)});
        // Deleting record 1 frees its place. The next insert takes that place, so the physical
        // scan below visits 3 before 2.
        t.DeleteRecord(1);
        t.InsertRecord({"C", std::nullopt, Int(3)});
        memory.CloseTable(t);
    }
    // Another session of the process sees it; the disk does not.
    {
        TStorageSession other(EngineSettings{}, SessionSettings{});
        TTableCursor cursor(other, "Memory", "", "RESULT");
        EXPECT_EQ(Numbers(cursor), (std::vector<int>{3, 2}));
        EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
        // A cursor of another session is holding the memory table, so the delete is refused.
        EXPECT_EQ(ErrorCodeOf([&] { memory.DeleteTable("RESULT"); }), TABULA_OSEACCES);  // the cursor has it
        EXPECT_EQ(ErrorCodeOf([&] { memory.CreateTable("RESULT", SampleFields(), {}); }), TABULA_TABLEEXISTS);
    }
    // The memory database is shared by every session of the process. A table left here would still
    // exist for later tests.
    memory.DeleteTable("RESULT");
}

TEST_F(Directory, MemoryTablesDisappearWhenDeleted) {
    TDataDirectory& memory = session_.OpenDirectory("Memory", "");
    memory.CreateTable("WEG", SampleFields(), {});
    EXPECT_TRUE(memory.TableExists("WEG"));
    memory.DeleteTable("WEG");
    EXPECT_FALSE(memory.TableExists("WEG"));
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(session_, "Memory", "", "WEG"); }), TABULA_OSENOENT);
}

TEST_F(Directory, FailedOpenLeavesNothingOpen) {
    CreateWithRecords(1);
    // The test shows that the value 5 in the byte at offset 8 of the data file is refused as an
    // old version, and 6 is accepted.
    PatchFile<std::uint8_t>(dir_.File("WINKEL.dat"), 8, 5);
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    EXPECT_EQ(ErrorCodeOf([&] { d.OpenTable("WINKEL", false); }), TABULA_OLDVERSION);
    PatchFile<std::uint8_t>(dir_.File("WINKEL.dat"), 8, 6);
    TDataTable* table = nullptr;
    // An exclusive open succeeds, and OpenCount is 1, only if the failed open above left no open
    // count on the table.
    EXPECT_EQ(ErrorCodeOf([&] { table = &d.OpenTable("WINKEL", true); }), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->OpenCount, 1);
    d.CloseTable(*table);
}

TEST_F(Directory, ReadOnlyDirectoryStillReadsWithoutLocks) {
    {
        TStorageSession creator(EngineSettings{}, SessionSettings{});
        CreateWithRecords(creator, 2);
    }
    // A directory at the lock file's path means the lock file cannot be created. The open then
    // falls back to read-only instead of failing.
    std::filesystem::remove(dir_.File("tabula.lck"));
    // Something that is not a file stands where the lock file would go, as
    // on a medium where it cannot be created.
    std::filesystem::create_directory(dir_.File("tabula.lck"));
    TStorageSession reader(EngineSettings{}, SessionSettings{});
    TDataDirectory& d = reader.OpenDirectory("", dir_.Path());
    EXPECT_TRUE(d.ReadOnly());
    TTableCursor cursor(reader, "", dir_.Path(), "WINKEL");
    EXPECT_TRUE(cursor.Table().ReadOnly());
    // Slot 0 means the table has no lock slot. Writes are refused with an access error rather than
    // attempted without locks.
    EXPECT_EQ(cursor.Table().LockSlot(), 0);
    EXPECT_EQ(Numbers(cursor), (std::vector<int>{1, 2}));
    EXPECT_EQ(ErrorCodeOf([&] { cursor.Table().InsertRecord({}); }), TABULA_OSEACCES);
}

TEST_F(Directory, PhysicalOrderSkipsDeletedRecords) {
    CreateWithRecords(0);
    {
        TTableCursor cursor(session_, "", dir_.Path(), "WINKEL");
        cursor.First();
        // On an empty table the first Next already returns false.
        EXPECT_FALSE(cursor.Next());
    }
    CreateWithRecords(5, "VIJF");
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    TDataTable& t = d.OpenTable("VIJF", false);
    // The numbers are record numbers counted from 1, so records 2 and 4 are removed.
    t.DeleteRecord(2);
    t.DeleteRecord(4);
    d.CloseTable(t);
    TTableCursor cursor(session_, "", dir_.Path(), "VIJF");
    EXPECT_EQ(Numbers(cursor), (std::vector<int>{1, 3, 5}));
    // A second scan of the same cursor gives the same result, because First restarts the scan.
    EXPECT_EQ(Numbers(cursor), (std::vector<int>{1, 3, 5}));
}

TEST_F(Directory, ReaderNoticesAnotherSessionsAppendAtItsNextCacheMiss) {
    CreateWithRecords(300);
    TStorageSession reader(EngineSettings{}, SessionSettings{});
    TTableCursor cursor(reader, "", dir_.Path(), "WINKEL");
    // The cache holds fewer than 300 records, so the scan must go back to the file after the other
    // session's write.
    ASSERT_LT(cursor.CacheCapacity(), 300);  // the scan misses the cache
    cursor.First();
    ASSERT_TRUE(cursor.Next());
    {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        t.InsertRecord({"NIEUW", std::nullopt, Int(301)});
        t.DeleteRecord(300);
        d.CloseTable(t);
    }
    // The record already read before the write counts as the first one seen.
    int seen = 1;
    bool sawNew = false, sawDeleted = false;
    while (cursor.Next()) {
        ++seen;
        sawNew |= cursor.RecordNumber() == 301;
        sawDeleted |= cursor.RecordNumber() == 300;
    }
    EXPECT_TRUE(sawNew);
    EXPECT_FALSE(sawDeleted);
    // 299 of the original records are left and 1 is new, giving 300.
    EXPECT_EQ(seen, 300);
}

TEST_F(Directory, CursorsOfOneTableNoticeEachOthersWrites) {
    CreateWithRecords(300);
    TTableCursor reader(session_, "", dir_.Path(), "WINKEL");
    TTableCursor writer(session_, "", dir_.Path(), "WINKEL");
    // Both cursors of one session share a single TDataTable object, and through it one record
    // cache.
    ASSERT_EQ(&reader.Table(), &writer.Table());
    reader.First();
    ASSERT_TRUE(reader.Next());
    // The writer's own reload sees nothing new; the reader must still notice.
    writer.First();
    ASSERT_TRUE(writer.Next());
    // The write goes through the shared table. The reader must still notice it even though the
    // writer's reload just above found nothing to refresh.
    writer.Table().InsertRecord({"NIEUW", std::nullopt, Int(301)});
    int seen = 1;
    while (reader.Next()) ++seen;
    // 300 original records plus the inserted one.
    EXPECT_EQ(seen, 301);
}

TEST_F(Directory, TableRestructuredUnderAReaderIsAnErrorNotACrash) {
    CreateWithRecords(300);
    TStorageSession reader(EngineSettings{}, SessionSettings{});
    TTableCursor cursor(reader, "", dir_.Path(), "WINKEL");
    cursor.First();
    ASSERT_TRUE(cursor.Next());
    const std::string data = dir_.File("WINKEL.dat");
    const auto header = ReadFileBytes(data);
    // This bumps the leading 32-bit value and overwrites the 16-bit value at offset 45. The header
    // the reader finds next then no longer matches the table it opened.
    PatchFile<std::int32_t>(data, 0, GetLE<std::int32_t>(header.data()) + 1);
    PatchFile<std::uint16_t>(data, 45, 16);
    EXPECT_EQ(ErrorCodeOf([&] {
                  while (cursor.Next()) {
                  }
              }),
              TABULA_HEADERCORRUPT);
}

TEST_F(Directory, StrictChangeDetectionChecksAtEveryMovement) {
    CreateWithRecords(3);
    SessionSettings strict;
    // With strict detection each movement checks for changes, not only a cache miss.
    strict.StrictChangeDetection = true;
    TStorageSession reader(EngineSettings{}, strict);
    TTableCursor cursor(reader, "", dir_.Path(), "WINKEL");
    // After this scan all three records sit in the cache, so only the strict check can reveal the
    // fourth.
    EXPECT_EQ(Numbers(cursor).size(), 3u);  // all cached now
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    TDataTable& t = d.OpenTable("WINKEL", false);
    t.InsertRecord({"NIEUW", std::nullopt, Int(4)});
    d.CloseTable(t);
    EXPECT_EQ(Numbers(cursor), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Directory, ReadLockKeepsWritersOut) {
    CreateWithRecords(1);
    EngineSettings impatient;
    // With only 3 retries and a wait of 1, a writer blocked by a lock fails quickly instead of
    // stalling the test.
    impatient.TableWriteLockRetryCount = 3;
    impatient.TableWriteLockWaitTime = 1;
    TStorageSession writer(impatient, SessionSettings{});
    TDataDirectory& wd = writer.OpenDirectory("", dir_.Path());
    TDataTable& wt = wd.OpenTable("WINKEL", false);

    TStorageSession reader(EngineSettings{}, SessionSettings{});
    TTableCursor cursor(reader, "", dir_.Path(), "WINKEL");
    // The token must be handed back to ReadUnlock; a value of 0 would mean no lock was taken.
    const std::uint64_t token = cursor.Table().ReadLock();
    EXPECT_NE(token, 0u);
    // A read lock held by another session makes the writer give up with the write-lock error once
    // its retries are used up.
    EXPECT_EQ(ErrorCodeOf([&] { wt.InsertRecord({"X", std::nullopt, Int(2)}); }), TABULA_WRITELOCK);
    cursor.Table().ReadUnlock(token);
    EXPECT_EQ(ErrorCodeOf([&] { wt.InsertRecord({"X", std::nullopt, Int(2)}); }), 0);
    wd.CloseTable(wt);
    EXPECT_EQ(Numbers(cursor), (std::vector<int>{1, 2}));
}

// A write that fails under the table write lock gives the lock up, on disk
// and in the memory database: a writer of another session that waits only
// briefly goes ahead.
TEST_F(Directory, FailedWritesReleaseTheWriteLock) {
    EngineSettings impatient;
    impatient.TableWriteLockRetryCount = 3;
    impatient.TableWriteLockWaitTime = 1;
    // The same steps run once against a disk directory and once against the memory database.
    for (const std::string database : {"", "Memory"}) {
        SCOPED_TRACE(database.empty() ? "disk" : database);
        TDataDirectory& d = session_.OpenDirectory(database, dir_.Path());
        d.CreateTable("SLOT", SampleFields(), {});
        TDataTable& t = d.OpenTable("SLOT", false);
        t.InsertRecord({"A", std::nullopt, Int(1)});
        // Deleting a record that does not exist fails after the write lock was taken. The lock
        // must still be released.
        EXPECT_EQ(ErrorCodeOf([&] { t.DeleteRecord(7); }), TABULA_RECNOTFOUND);
        TStorageSession writer(impatient, SessionSettings{});
        TDataDirectory& wd = writer.OpenDirectory(database, dir_.Path());
        TDataTable& wt = wd.OpenTable("SLOT", false);
        // The impatient writer of another session succeeds only if the failed delete gave the lock
        // up.
        EXPECT_EQ(ErrorCodeOf([&] { wt.InsertRecord({"B", std::nullopt, Int(2)}); }), 0);
        EXPECT_EQ(ErrorCodeOf([&] { t.InsertRecord({"C", std::nullopt, Int(3)}); }), 0);
        wd.CloseTable(wt);
        d.CloseTable(t);
        // The table is removed so the next pass, and the shared memory database, start without
        // SLOT.
        d.DeleteTable("SLOT");
    }
}

// Two processes: the peer appends under the write lock while this one reads
// in physical order.
TEST_F(Directory, ReaderInAnotherProcessNeverSeesATornRecord) {
    constexpr int kInitial = 1000, kAppended = 300;
    {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        d.CreateTable("WINKEL", SampleFields(), {});
    }
    const std::string appendFirst =
        kPeer + " append " + dir_.Path() + " WINKEL 1 " + std::to_string(kInitial);
    // std::system waits for the helper, so the first records are on disk before the reader opens
    // the table.
    ASSERT_EQ(std::system(appendFirst.c_str()), 0);

    TStorageSession reader(EngineSettings{}, SessionSettings{});
    TTableCursor cursor(reader, "", dir_.Path(), "WINKEL");
    const FieldList& fields = cursor.Fields();
    std::atomic<bool> done{false};
    int peerResult = -1;
    // The second append runs in a separate process alongside the scans. The flag is atomic because
    // the main thread polls it.
    std::thread peer([&] {
        const std::string command = kPeer + " append " + dir_.Path() + " WINKEL " + std::to_string(kInitial + 1) +
                                    " " + std::to_string(kAppended) + " 1";
        peerResult = std::system(command.c_str());
        done = true;
    });
    int bad = 0, scans = 0, largest = 0;
    bool grewDuringWrites = false;
    // A record is bad if its stored 16-byte hash differs from one computed over its bytes. It is
    // also bad if its first field is not "K<n>" followed by ten 'k's. A half-written record fails
    // one of the two checks.
    auto scan = [&] {
        int count = 0;
        cursor.First();
        while (cursor.Next()) {
            ++count;
            const std::uint8_t* r = cursor.Record();
            const Digest hash = RecordHash(fields, r, static_cast<std::size_t>(cursor.Table().Data().RecordLength()));
            std::int32_t n = 0;
            std::memcpy(&n, GetField(fields[2], r)->data(), 4);
            const std::string expected = "K" + std::to_string(n) + std::string(10, 'k');
            if (std::memcmp(hash.data(), r + kRecordHashOffset, 16) != 0 ||
                FieldValueToText(fields[0], *GetField(fields[0], r)) != expected)
                ++bad;
        }
        return count;
    };
    // The cap keeps a hung peer from stalling the test indefinitely.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        const int count = scan();
        // A count strictly between the two sizes shows that a scan ran while the append was partly
        // done.
        if (count > kInitial && count < kInitial + kAppended) grewDuringWrites = true;
        largest = std::max(largest, count);
        ++scans;
    }
    peer.join();
    EXPECT_EQ(peerResult, 0);
    EXPECT_EQ(bad, 0);
    // After the peer exits, a final scan must see every record of both appends.
    EXPECT_EQ(scan(), kInitial + kAppended);
    EXPECT_GT(scans, 0);
    // The peer pauses between its appends, so scans see the table grow.
    EXPECT_TRUE(grewDuringWrites);
}

TEST_F(Directory, ExclusiveOpenInAnotherProcessIsRefused) {
    CreateWithRecords(1);
    // Ready confirms that the peer process has the table open before the checks run.
    PeerHoldingTable peer(dir_.Path(), "WINKEL", 1500);
    ASSERT_TRUE(peer.Ready());
    TStorageSession other(EngineSettings{}, SessionSettings{});
    // Even a shared open is refused, so the peer holds the table exclusively.
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "WINKEL"); }), TABULA_OSEACCES);
    CursorOptions exclusive;
    exclusive.Exclusive = true;
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "WINKEL", exclusive); }), TABULA_OSEACCES);
    peer.Join();
    // Once the peer is joined and its hold ends, an exclusive open succeeds.
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor c(other, "", dir_.Path(), "WINKEL", exclusive); }), 0);
}

}  // namespace
