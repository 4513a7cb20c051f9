/*
 * Tests TextFileWriter, which writes each line followed by CRLF without changing its bytes. It
 * finds an existing file or directory whose name differs only in letter case, and raises
 * base::EInOutError with a fixed message for each kind of failure. A disk filling up mid-write is
 * simulated by lowering RLIMIT_FSIZE. Such a failure must leave the old file whole and no other
 * file behind. Also covers how platform/os_error maps errno values to Windows numbers.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>

#include "base/exception.h"
#include "platform/os_error.h"
#include "platform/text_file.h"
#include "scratch_dir.h"

using platform::TextFileWriter;

namespace {

TEST(TextFile, LinesEndWithCrLfAndBytesStayAsTheyAre) {
    ScratchDir dir;
    // The longer old content must be gone entirely, so the file is replaced rather than
    // overwritten in place.
    dir.Write("out.txt", "an older and much longer content that must disappear");
    TextFileWriter file(dir.Path() + "out.txt");
    file.WriteLine("[SETUP]");
    file.WriteLine("");
    // Shell and markup characters and the 8-bit byte are written unchanged.
    file.WriteLine("P=C:\\a&b<c>\xE9");
    file.Close();
    EXPECT_EQ(ReadAll(dir.Path() + "out.txt"), "[SETUP]\r\n\r\nP=C:\\a&b<c>\xE9\r\n");
}

TEST(TextFile, ReplacesAFileWhoseNameDiffersInCaseOnly) {
    ScratchDir dir;
    dir.Write("ViradEvid.INI", "old");
    // The case differs from the file on disk. The existing file takes the new content, and no
    // second file appears.
    TextFileWriter file(dir.Path() + "viradevid.ini");
    file.WriteLine("new");
    file.Close();
    EXPECT_EQ(ReadAll(dir.Path() + "ViradEvid.INI"), "new\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "viradevid.ini"));
}

TEST(TextFile, NewFileBelowADirectoryThatDiffersInCase) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path() + "sync/klant");
    // The directories are found despite the case difference. The read below shows the line is in
    // place once the temporary writer is gone.
    TextFileWriter(dir.Path() + "Sync/Klant/a.txt").WriteLine("x");
    EXPECT_EQ(ReadAll(dir.Path() + "sync/klant/a.txt"), "x\r\n");
}

// Runs action and returns the message of an EInOutError it throws, or "no error". Any other
// exception passes through.
std::string InOutMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const base::EInOutError& e) {
        return e.Message();
    }
    return "no error";
}

TEST(TextFile, FailuresRaiseTheRunTimesInOutError) {
    ScratchDir dir;
    dir.Write("plain", "x");
    EXPECT_EQ(InOutMessage([&] { TextFileWriter(dir.Path() + "missing/out.txt"); }), "Invalid filename");
    EXPECT_EQ(InOutMessage([&] { TextFileWriter(dir.Path() + "plain/out.txt"); }), "Invalid filename");
    EXPECT_EQ(InOutMessage([&] { TextFileWriter(dir.Path()); }), "File access denied");
    // A missing directory and a plain file used as a directory both give "Invalid filename". A
    // directory as target gives "File access denied". A 300-character name gives error 206, the
    // number ENAMETOOLONG maps to below.
    EXPECT_EQ(InOutMessage([&] { TextFileWriter(dir.Path() + std::string(300, 'n')); }), "I/O error 206");
    // The full device takes the open and refuses every byte.
    EXPECT_EQ(InOutMessage([] { TextFileWriter("/dev/full").WriteLine("x"); }), "Disk full");
}

// A disk that fills up while the file is written (files may not grow past 16
// bytes): the error is raised, the older file stays whole, a new one does not
// appear, and no temporary file remains.
TEST(TextFile, AFailedWriteLeavesNoPartOfTheFile) {
    ScratchDir dir;
    dir.Write("old.ini", "old content");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so exceeding the size limit makes the write fail with an error instead
    // of ending the test process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. "short" plus CRLF is 7 bytes, and the 40-byte line takes the
    // file past 16.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string line(40, 'x');
    const std::string oldFile = InOutMessage([&] {
        TextFileWriter file(dir.Path() + "old.ini");
        file.WriteLine("short");
        file.WriteLine(line);
    });
    const std::string newFile = InOutMessage([&] {
        TextFileWriter file(dir.Path() + "new.ini");
        try {
            file.WriteLine(line);
        } catch (const base::EInOutError&) {
            file.Close();  // a close after the failure keeps nothing either
            throw;
        }
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(oldFile, "Disk full");
    EXPECT_EQ(newFile, "Disk full");
    // The old file keeps its content despite the failed replacement.
    EXPECT_EQ(ReadAll(dir.Path() + "old.ini"), "old content");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    // Only old.ini remains: new.ini was not created and no temporary file is left.
    EXPECT_EQ(names, std::vector<std::string>{"old.ini"});
}

TEST(OsError, ErrnoValuesMapToWindowsNumbers) {
    using namespace platform;
    const std::pair<int, int> cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5}, {EISDIR, 5},
        {EROFS, 19}, {ENOSPC, 112}, {EEXIST, 183}, {ENAMETOOLONG, 206}, {EINVAL, 87}, {12345, 1117}};
    for (const auto& [errnoValue, windows] : cases)
        EXPECT_EQ(WindowsErrorFromErrno(errnoValue), windows) << "errno " << errnoValue;

    ScratchDir dir;
    EXPECT_EQ(WindowsErrorForPath(ENOENT, dir.Path() + "none.txt"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WindowsErrorForPath(ENOENT, dir.Path() + "nodir/none.txt"), ERROR_PATH_NOT_FOUND);
    // ENOENT is split by whether the parent directory exists, while EACCES maps to access denied
    // in either case.
    EXPECT_EQ(WindowsErrorForPath(EACCES, dir.Path() + "nodir/none.txt"), ERROR_ACCESS_DENIED);
}

}  // namespace
