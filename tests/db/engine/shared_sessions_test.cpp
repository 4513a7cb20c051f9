// Sessions on several threads of one process sharing a table's files, its
// lock file and the process-wide file table, while another process and a
// session of this one append to the table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "db/engine/field_text.h"
#include "db/engine/sql_query.h"
#include "db/engine/table_cursor.h"
#include "storage_test_support.h"

using namespace db;
using namespace storage_test;

namespace {

// The rows the peer writes, and the ones the writer thread writes: record
// n holds "K<n>kkkkkkkkkk", "B<n>bbbbbbbbbbbb" and n.
std::vector<std::optional<std::string>> RowFor(std::int32_t n) {
    // The three values tie a row to n. Both strings embed n, and the third value is n's 4 bytes in
    // native order. A reader can therefore check the strings against the integer and spot a row
    // mixed from two writes.
    const std::string number = std::to_string(n);
    return {"K" + number + std::string(10, 'k'), "B" + number + std::string(12, 'b'),
            std::string(reinterpret_cast<const char*>(&n), 4)};
}

// What the readers found: their own faults, counted across threads.
struct Findings {
    // One Findings is shared by the peer, writer and reader threads, so Add locks the mutex. Only
    // the first 20 problems are kept.
    std::mutex mutex;
    std::vector<std::string> problems;
    void Add(const std::string& problem) {
        std::lock_guard<std::mutex> guard(mutex);
        if (problems.size() < 20) problems.push_back(problem);
    }
};

// Checks one row (the three values as text) against what was written for
// its number; adds the number to seen, refusing a second sighting.
bool RowIsWhole(const std::string& number, const std::string& vat, std::int32_t n, std::set<std::int32_t>& seen) {
    // && stops at the first mismatch, so n enters seen only when both strings fit. insert reports
    // false for a number already seen, so a duplicate counts as not whole.
    const std::string digits = std::to_string(n);
    return number == "K" + digits + std::string(10, 'k') && vat == "B" + digits + std::string(12, 'b') &&
           seen.insert(n).second;
}

// A full scan through a table cursor: the number of rows, or -1 after a
// torn or repeated row.
int ScanRows(TStorageSession& session, const std::string& directory, Findings& findings) {
    // Each scan opens its own cursor on WINKEL in the given path with an empty alias. The record
    // length it takes is what RecordHash needs.
    TTableCursor cursor(session, "", directory, "WINKEL");
    const FieldList& fields = cursor.Fields();
    const std::size_t length = static_cast<std::size_t>(cursor.Table().Data().RecordLength());
    std::set<std::int32_t> seen;
    cursor.First();
    while (cursor.Next()) {
        const std::uint8_t* r = cursor.Record();
        std::int32_t n = 0;
        std::memcpy(&n, GetField(fields[2], r)->data(), 4);
        // Besides the strings, the hash stored at kRecordHashOffset must equal one recomputed from
        // the record as read. A partly written record therefore fails here even if its strings
        // happen to fit.
        const Digest hash = RecordHash(fields, r, length);
        if (std::memcmp(hash.data(), r + kRecordHashOffset, hash.size()) != 0 ||
            !RowIsWhole(FieldValueToText(fields[0], *GetField(fields[0], r)),
                        FieldValueToText(fields[1], *GetField(fields[1], r)), n, seen)) {
            findings.Add("scan: torn or repeated record " + std::to_string(cursor.RecordNumber()));
            return -1;
        }
    }
    // Any duplicate returned -1 above, so seen.size() is the number of rows scanned.
    return static_cast<int>(seen.size());
}

// The wizard's kind of query, read to the end.
int SelectRows(TStorageSession& session, const std::string& directory, Findings& findings) {
    // The query goes through the GLOBAL alias, and its RowsAffected must match the rows read. A
    // mismatch is only recorded, and the count is still returned.
    TQueryStatement statement(session, "GLOBAL", directory);
    statement.Prepare("SELECT KLANTNUMMER, BTWNUMMER, AANTAL FROM WINKEL");
    QueryExecuteResult result = statement.Execute();
    const FieldList& fields = result.Cursor->Fields();
    std::set<std::int32_t> seen;
    result.Cursor->SetToBegin();
    while (result.Cursor->GetNextRecord() == 0) {
        const std::uint8_t* r = result.Cursor->Record();
        std::int32_t n = 0;
        std::memcpy(&n, GetField(fields[2], r)->data(), 4);
        if (!RowIsWhole(FieldValueToText(fields[0], *GetField(fields[0], r)),
                        FieldValueToText(fields[1], *GetField(fields[1], r)), n, seen)) {
            findings.Add("select: torn or repeated row " + std::to_string(n));
            return -1;
        }
    }
    if (result.RowsAffected != static_cast<std::int64_t>(seen.size())) findings.Add("select: row count differs");
    return static_cast<int>(seen.size());
}

// Setup writes 2000 rows. Then a peer process appends 400 rows from 2001, a writer thread in its
// own session appends 200 from 100001 at 2 ms intervals, and 4 reader threads alternate scans and
// queries until both writers are done or 60 s pass. Each pass must see at least 2000 rows and
// never fewer than that reader's previous pass. Afterwards both read paths must count 2600.
TEST(SharedSessions, ThreadsReadWhileAnotherProcessAndAnotherSessionAppend) {
    constexpr int kInitial = 2000, kPeerRows = 400, kThreadRows = 200, kReaders = 4;
    constexpr std::int32_t kThreadFirst = 100001;
    ScratchDir dir;
    {
        TStorageSession creator(EngineSettings{}, SessionSettings{});
        TDataDirectory& d = creator.OpenDirectory("", dir.Path());
        d.CreateTable("WINKEL",
                      {Field("KLANTNUMMER", kTypeString, 0, 20), Field("BTWNUMMER", kTypeString, 0, 20),
                       Field("AANTAL", kTypeInteger)},
                      {});
        TDataTable& t = d.OpenTable("WINKEL", false);
        for (int n = 1; n <= kInitial; ++n) t.InsertRecord(RowFor(n));
        d.CloseTable(t);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(60);
    std::atomic<int> writersDone{0};
    Findings findings;

    std::thread peer([&] {
        // kPeer is run as the peer process. A nonzero return from std::system is recorded, and
        // writersDone rises either way so that the readers stop.
        const std::string command = kPeer + " append " + dir.Path() + " WINKEL " + std::to_string(kInitial + 1) +
                                    " " + std::to_string(kPeerRows) + " 1";
        if (std::system(command.c_str()) != 0) findings.Add("the peer failed");
        ++writersDone;
    });
    std::thread writer([&] {
        try {
            TStorageSession session(EngineSettings{}, SessionSettings{});
            TDataDirectory& d = session.OpenDirectory("", dir.Path());
            TDataTable& t = d.OpenTable("WINKEL", false);
            for (std::int32_t n = kThreadFirst; n < kThreadFirst + kThreadRows; ++n) {
                t.InsertRecord(RowFor(n));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            d.CloseTable(t);
        } catch (const ETabulaEngineError& e) {
            findings.Add("writer thread: " + e.Message());
        }
        // This counts after success or failure alike, so the readers' loop still ends when this
        // thread failed.
        ++writersDone;
    });
    std::atomic<int> passes{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([&, i] {
            try {
                TStorageSession session(EngineSettings{}, SessionSettings{});
                int last = 0;
                // Scans and queries alternate; tables only grow, so no pass
                // may see fewer rows than the one before.
                for (int pass = 0; writersDone < 2 && std::chrono::steady_clock::now() < deadline; ++pass) {
                    // (pass + i) % 2 staggers the readers. Readers 0 and 2 start with a scan and 1
                    // and 3 with a query, so both read paths run at the same time.
                    const int rows = (pass + i) % 2 == 0 ? ScanRows(session, dir.Path(), findings)
                                                         : SelectRows(session, dir.Path(), findings);
                    // A torn or repeated row ends this reader; the problem is already recorded.
                    if (rows < 0) return;
                    if (rows < last || rows < kInitial) findings.Add("rows went missing: " + std::to_string(rows));
                    last = rows;
                    ++passes;
                }
            } catch (const ETabulaEngineError& e) {
                findings.Add("reader thread: " + e.Message());
            }
        });

    // A deadlock fails the test instead of hanging the run.
    auto all = std::async(std::launch::async, [&] {
        peer.join();
        writer.join();
        for (std::thread& t : readers) t.join();
    });
    if (all.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        std::fprintf(stderr, "sessions on threads did not finish within 120 s\n");
        std::abort();
    }
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(findings.problems.empty()) << findings.problems.front();
    // Finishing before the 60 s deadline shows the readers stopped because the writers were done,
    // not because time ran out.
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    // passes is a total over all readers, so this asks for four passes in all, not four each.
    EXPECT_GE(passes.load(), kReaders);

    // A fresh session, after all threads have ended, must count 2000 + 400 + 200 = 2600 rows by
    // both paths.
    TStorageSession session(EngineSettings{}, SessionSettings{});
    EXPECT_EQ(ScanRows(session, dir.Path(), findings), kInitial + kPeerRows + kThreadRows);
    EXPECT_EQ(SelectRows(session, dir.Path(), findings), kInitial + kPeerRows + kThreadRows);
}

// The in-memory database is one for the whole process: writers of its
// tables in sessions on different threads take turns.
TEST(SharedSessions, WritersOfOneMemoryTableOnThreadsLoseNothing) {
    constexpr int kWriters = 4, kRows = 2000;
    // The in-memory database lasts the whole process, so the table name carries this run's random
    // seed.
    const std::string table = "GEDEELD" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    TStorageSession owner(EngineSettings{}, SessionSettings{});
    TDataDirectory& memory = owner.OpenDirectory("Memory", "");
    memory.CreateTable(table,
                       {Field("KLANTNUMMER", kTypeString, 0, 20), Field("BTWNUMMER", kTypeString, 0, 20),
                        Field("AANTAL", kTypeInteger)},
                       {});
    Findings findings;
    std::atomic<int> opened{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            try {
                TStorageSession session(EngineSettings{}, SessionSettings{});
                TDataDirectory& d = session.OpenDirectory("Memory", "");
                TDataTable& t = d.OpenTable(table, false);
                // Each writer counts itself in and yields until all four have the table open. The
                // inserts then run concurrently rather than one writer after another.
                for (++opened; opened < kWriters;) std::this_thread::yield();
                // Writer w inserts w × 2000 + 1 to w × 2000 + 2000, so the ranges are disjoint;
                // writer 3, for example, writes 6001 to 8000. 8000 distinct numbers mean no row
                // was lost or overwritten.
                for (int n = 1; n <= kRows; ++n) t.InsertRecord(RowFor(w * kRows + n));
                d.CloseTable(t);
            } catch (const ETabulaEngineError& e) {
                findings.Add("writer: " + e.Message());
            }
        });
    for (std::thread& t : writers) t.join();
    EXPECT_TRUE(findings.problems.empty()) << findings.problems.front();
    // The table is read through the owner session, which still holds the memory directory after
    // every writer session has ended.
    TTableCursor cursor(owner, "Memory", "", table);
    std::set<std::int32_t> seen;
    for (cursor.First(); cursor.Next();) {
        std::int32_t n = 0;
        std::memcpy(&n, GetField(cursor.Fields()[2], cursor.Record())->data(), 4);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kRows));
    // The header's logical record count must agree with the rows read: 4 × 2000 = 8000.
    EXPECT_EQ(cursor.Table().Data().Header().LogicalRecordCount(), static_cast<std::uint32_t>(kWriters * kRows));
}

}  // namespace
