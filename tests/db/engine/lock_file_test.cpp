// The lock file of a directory as processes find it: created by several at
// once, damaged, or held by others while damaged.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "db/engine/table_cursor.h"
#include "storage_test_support.h"

using namespace db;
using namespace storage_test;

namespace {

class LockFile : public ::testing::Test {
protected:
    // Tables EEN and TWEE, and no session left holding the directory.
    LockFile() {
        // The creating session is destroyed when the constructor ends. Each test therefore starts
        // with both tables present and nobody holding the directory.
        TStorageSession creator(EngineSettings{}, SessionSettings{});
        TDataDirectory& d = creator.OpenDirectory("", dir_.Path());
        for (const char* name : {"EEN", "TWEE"}) d.CreateTable(name, {Field("NAAM", kTypeString, 0, 10)}, {});
    }
    std::string LockFileName() const { return dir_.File("tabula.lck"); }

    ScratchDir dir_;
};

// What a child process reports: 0 when it opened the table in a writable
// directory with a lock slot.
int OpenTableInThisProcess(const std::string& directory, const std::string& table) {
    // The result becomes a child process's exit status: 0 on success, 3 if read-only or without a
    // slot, 1 on an engine error (its message goes to stderr), and 2 on any other exception.
    try {
        TStorageSession session(EngineSettings{}, SessionSettings{});
        TTableCursor cursor(session, "", directory, table);
        if (cursor.Table().ReadOnly() || cursor.Table().LockSlot() == 0) return 3;
        return 0;
    } catch (const ETabulaEngineError& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    } catch (...) {
        return 2;
    }
}

TEST_F(LockFile, ProcessesOpeningADirectoryWithoutOneAtOnceAllSucceed) {
    constexpr int kRounds = 200, kProcesses = 8;
    for (int round = 0; round < kRounds; ++round) {
        // Each round starts with no lock file, so every child races to create it.
        std::filesystem::remove(LockFileName());
        // The pipe is the start gate. Children block in read until the parent closes the write
        // end, then all see end-of-file at once.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                char c;
                (void)!::read(start[0], &c, 1);  // all go when the parent closes its end
                ::_exit(OpenTableInThisProcess(dir_.Path(), i % 2 == 0 ? "EEN" : "TWEE"));
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ", status " << status;
        }
        // Stop at the first failing round rather than repeat the same failure 200 times.
        if (HasFailure()) break;
    }
    // One lock file listing both tables once, and nothing left beside it.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        files.insert(entry.path().filename().string());
    // The files that should remain after the race; no temporary file may be left beside the lock
    // file.
    EXPECT_EQ(files, (std::set<std::string>{"EEN.dat", "EEN.idx", "TWEE.dat", "TWEE.idx", "tabula.lck"}));
    TStorageSession session(EngineSettings{}, SessionSettings{});
    std::vector<std::string> slots = session.OpenDirectory("", dir_.Path()).Locks().SlotNames();
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<std::string>{"EEN", "TWEE"}));
}

TEST_F(LockFile, DamagedOneNobodyHoldsIsRebuiltFromTheTablesFound) {
    const auto write = [this](std::vector<std::uint8_t> bytes) { WriteFileBytes(LockFileName(), bytes); };
    // Copies the bytes and overwrites the list size L at offset 4.
    const auto withListSize = [](std::uint32_t size, std::vector<std::uint8_t> bytes) {
        PutLE<std::uint32_t>(bytes.data() + 4, size);
        return bytes;
    };
    const std::vector<std::uint8_t> intact = LockFileContent(7, {"EEN", "TWEE"});
    const std::vector<std::string> tooMany(kMaxLockSlots + 1, "");
    // Each damage is applied to the lock file, and the test then expects the open to rebuild it.
    // "L past the end" overshoots the file by 4 bytes. "A name running past the list" cuts the
    // list after "\x04T". The sparse case makes L agree with the file size.
    const std::vector<std::pair<std::string, std::function<void()>>> damages = {
        {"empty", [&] { write({}); }},
        {"shorter than its head", [&] { write({1, 0, 0, 0, 9}); }},
        {"L below 4", [&] { write(withListSize(3, intact)); }},
        {"L past the end of the file", [&] { write(withListSize(static_cast<std::uint32_t>(intact.size()), intact)); }},
        {"a name running past the list", [&] { write(withListSize(4 + 4 + 2, intact)); }},
        {"more than 4096 names", [&] { write(LockFileContent(7, tooMany)); }},
        {"L of a sparse 1 GiB file",
         [&] {
             write(withListSize((1u << 30) - 4, intact));
             std::filesystem::resize_file(LockFileName(), 1u << 30);
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        damage();
        TStorageSession session(EngineSettings{}, SessionSettings{});
        int slot = 0;
        EXPECT_EQ(ErrorCodeOf([&] {
                      TTableCursor cursor(session, "", dir_.Path(), "TWEE");
                      slot = cursor.Table().LockSlot();
                  }),
                  0);
        std::vector<std::string> names;
        // The error code is ignored here; only the names in the rebuilt lock file are checked.
        ErrorCodeOf([&] { names = session.OpenDirectory("", dir_.Path()).Locks().SlotNames(); });
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"EEN", "TWEE"}));
        // Sound on disk, and another session finds the same slot.
        const std::vector<std::uint8_t> bytes = ReadFileBytes(LockFileName());
        ASSERT_GE(bytes.size(), 8u);
        // A sound file always has a size of L + 4.
        EXPECT_EQ(GetLE<std::uint32_t>(&bytes[4]) + 4u, bytes.size());
        TStorageSession other(EngineSettings{}, SessionSettings{});
        int otherSlot = -1;
        // A fresh session must get the same slot. This shows the rebuilt list, not the opening
        // session, decides slot numbers.
        EXPECT_EQ(ErrorCodeOf([&] { otherSlot = TTableCursor(other, "", dir_.Path(), "TWEE").Table().LockSlot(); }), 0);
        EXPECT_EQ(otherSlot, slot);
    }
}

TEST_F(LockFile, ShortOneAnotherProcessHoldsIsAwaitedThenFailsTheOpenNamingIt) {
    {
        TStorageSession session(EngineSettings{}, SessionSettings{});
        TTableCursor cursor(session, "", dir_.Path(), "EEN");  // the lock file is made
    }
    // While the peer holds TWEE, the lock file cannot be rebuilt, so a damaged one can only be
    // waited for.
    PeerHoldingTable peer(dir_.Path(), "TWEE", 4500);
    ASSERT_TRUE(peer.Ready());
    // Found short while it cannot be rebuilt: the open retries, and a file
    // completed meanwhile is read.
    const std::vector<std::uint8_t> intact = ReadFileBytes(LockFileName());
    // The first 9 bytes are kept, so the file is shorter than the list it declares.
    WriteFileBytes(LockFileName(), std::vector<std::uint8_t>(intact.begin(), intact.begin() + 9));
    // The file is restored after 300 ms, within the open's retries. The open should then succeed
    // by reading it.
    std::thread completer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteFileBytes(LockFileName(), intact);
    });
    {
        TStorageSession patient(EngineSettings{}, SessionSettings{});
        EXPECT_EQ(ErrorCodeOf([&] { TTableCursor cursor(patient, "", dir_.Path(), "EEN"); }), 0);
    }
    completer.join();

    // An empty file that is never completed: the open fails once its retries are used up.
    WriteFileBytes(LockFileName(), {});
    const auto started = std::chrono::steady_clock::now();
    try {
        TStorageSession session(EngineSettings{}, SessionSettings{});
        TTableCursor cursor(session, "", dir_.Path(), "EEN");
        ADD_FAILURE() << "opened";
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.Message(), "TABULA Engine Error # 9217 Error reading from the table or backup file 'tabula.lck'");
        // ContextDatabase holds the directory without its trailing delimiter.
        EXPECT_EQ(e.ContextDatabase + "/", dir_.Path());
    }
    // It waited for the open's retries, not longer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    peer.Join();
    TStorageSession after(EngineSettings{}, SessionSettings{});
    // Once the peer has gone, nobody holds the directory, so the empty file is rebuilt and the
    // open succeeds.
    EXPECT_EQ(ErrorCodeOf([&] { TTableCursor cursor(after, "", dir_.Path(), "EEN"); }), 0);
}

}  // namespace
