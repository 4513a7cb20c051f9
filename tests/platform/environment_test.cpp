// The environments' files: both the system's and the in-memory one keep the
// same rules for sharing between opens, byte-range locks far past the end of
// the file, names that ignore letter case, and Windows error numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/memory_environment.h"
#include "platform/os_error.h"
#include "scratch_dir.h"

namespace {

using platform::Environment;
using platform::File;

// One run of the suite: the name becomes the test's suffix, and system picks the real file system
// over the in-memory environment.
struct EnvironmentCase {
    const char* name;
    bool system;
};

class EnvironmentFiles : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    // Every test starts from Winkel.dat holding the ten bytes 0123456789. The system case puts it
    // in a fresh scratch directory, and the in-memory case puts it in /scratch/, which
    // MakeDirectories has to create first.
    void SetUp() override {
        if (GetParam().system) {
            scratch_ = std::make_unique<ScratchDir>();
            env_ = &platform::SystemEnvironment();
            dir_ = scratch_->Path();
        } else {
            memory_ = std::make_unique<platform::InMemoryEnvironment>();
            env_ = memory_.get();
            dir_ = "/scratch/";
            ASSERT_TRUE(env_->MakeDirectories(dir_));
        }
        name_ = dir_ + "Winkel.dat";
        ASSERT_EQ(env_->CreateWithContent(name_, "0123456789", 10), 0u);
    }

    // The returned error number is checked, and a file object has to come back exactly when that
    // number is 0. When the result is discarded, the file closes again at once, so those calls
    // only probe for the error.
    std::unique_ptr<File> Open(const std::string& name, bool exclusive, std::uint32_t expected = 0) {
        std::unique_ptr<File> file;
        EXPECT_EQ(env_->Open(name, true, exclusive, file), expected) << name;
        EXPECT_EQ(file != nullptr, expected == 0);
        return file;
    }

    // Only one of scratch_ and memory_ is set in each case. env_ borrows memory_ or the
    // process-wide system environment, and name_ is the spelling the file was created with.
    std::unique_ptr<ScratchDir> scratch_;
    std::unique_ptr<platform::InMemoryEnvironment> memory_;
    Environment* env_ = nullptr;
    std::string dir_;
    std::string name_;
};

// Two shared opens coexist, but while they live both an exclusive open and a replacing Create fail
// with ERROR_SHARING_VIOLATION. Once they close, an exclusive open succeeds and in turn shuts out
// a shared one.
TEST_P(EnvironmentFiles, ExclusiveOpensConflictWithEveryOtherOpen) {
    auto a = Open(name_, false);
    auto b = Open(name_, false);
    Open(name_, true, platform::ERROR_SHARING_VIOLATION);
    std::unique_ptr<File> created;
    EXPECT_EQ(env_->Create(name_, false, created), platform::ERROR_SHARING_VIOLATION);
    a.reset();
    b.reset();
    auto c = Open(name_, true);
    Open(name_, false, platform::ERROR_SHARING_VIOLATION);
    c.reset();
    // With true, Create refuses a file that exists. With false, it replaces the file and leaves it
    // empty.
    EXPECT_EQ(env_->Create(name_, true, created), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(env_->Create(name_, false, created), 0u);
    EXPECT_EQ(created->Size(), 0);
    EXPECT_EQ(File::LastError(), 0u);
}

TEST_P(EnvironmentFiles, ByteRangeLocksConflictBetweenOpensFarPastTheEnd) {
    auto a = Open(name_, false);
    auto b = Open(name_, false);
    // Each region covers the 65535 bytes ending just below the top offset, far past the ten-byte
    // file. A lock of 1 byte at region + 100 falls inside it; one at region - 1 does not.
    for (const std::uint64_t top : {platform::kLockTopOffset32, platform::kLockTopOffset64}) {
        const std::uint64_t region = top - 65535;
        EXPECT_TRUE(a->TryLockRange(region, 65535));
        EXPECT_FALSE(b->TryLockRange(region + 100, 1));
        // A refused lock is reported through File::LastError, not through the return value.
        EXPECT_EQ(File::LastError(), platform::ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(b->TryLockRange(region - 1, 1));  // just below the region
        EXPECT_TRUE(a->UnlockRange(region, 65535));
        EXPECT_TRUE(b->TryLockRange(region + 100, 1));
        EXPECT_TRUE(b->UnlockRange(region + 100, 1));
        EXPECT_TRUE(b->UnlockRange(region - 1, 1));
    }
    // Closing a file gives up its locks.
    EXPECT_TRUE(a->TryLockRange(5, 1));
    // Closing a gives up its lock on byte 5, so b can take it.
    a.reset();
    EXPECT_TRUE(b->TryLockRange(5, 1));
}

// For the ten-byte file, a 20-byte read at 5 returns 5 and a read at 100 returns 0. A write at 12
// leaves bytes 10 and 11 zero and makes the size 14, so reading 5 bytes from 9 gives 9, two zeros,
// AB.
TEST_P(EnvironmentFiles, ReadsWritesAndSizesAt64BitOffsets) {
    auto f = Open(name_, false);
    char buffer[20] = {};
    EXPECT_EQ(f->ReadAt(5, buffer, sizeof buffer), 5);  // short at the end
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(f->ReadAt(100, buffer, sizeof buffer), 0);
    EXPECT_EQ(f->WriteAt(12, "AB", 2), 2);  // past the end: a gap of zeros
    EXPECT_EQ(f->Size(), 14);
    EXPECT_EQ(f->ReadAt(9, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), std::string("9\0\0AB", 5));
    EXPECT_TRUE(f->SetSize(4));
    EXPECT_EQ(f->Size(), 4);
    EXPECT_TRUE(f->Flush());
    // Only the real file system is taken past 4 GiB: far is 4294967299.
    if (GetParam().system) {
        // Beyond 4 GiB, as a file of a large-file database grows (sparse on disk).
        const std::uint64_t far = (std::uint64_t{1} << 32) + 3;
        ASSERT_TRUE(f->SetSize(far + 1));
        EXPECT_EQ(f->WriteAt(far, "Z", 1), 1);
        EXPECT_EQ(f->Size(), static_cast<std::int64_t>(far + 1));
        EXPECT_EQ(f->ReadAt(far, buffer, 1), 1);
        EXPECT_EQ(buffer[0], 'Z');
    }
}

TEST_P(EnvironmentFiles, NamesIgnoreLetterCaseAndKeepTheirSpelling) {
    EXPECT_TRUE(env_->FileExists(dir_ + "WINKEL.DAT"));
    // A name that matches in another case resolves to the spelling on disk. A name with no match
    // comes back as given.
    EXPECT_EQ(env_->ResolveName(dir_ + "wInKeL.dAt"), name_);
    EXPECT_EQ(env_->ResolveName(dir_ + "nieuw.dat"), dir_ + "nieuw.dat");
    EXPECT_EQ(env_->ResolveNameForCreate(dir_ + "WINKEL.dat"), name_);
    Open(dir_ + "winkel.DAT", false);
    // Creating under another spelling replaces the file, which keeps its name.
    std::unique_ptr<File> created;
    // Create under another spelling replaces the file, and the listing still shows the original
    // spelling.
    ASSERT_EQ(env_->Create(dir_ + "WINKEL.DAT", false, created), 0u);
    created.reset();
    std::vector<std::string> files = env_->ListFiles(dir_);
    EXPECT_EQ(files, std::vector<std::string>{"Winkel.dat"});
    // FileExists is false for a directory, which DirectoryExists reports instead.
    EXPECT_FALSE(env_->FileExists(dir_));
    EXPECT_TRUE(env_->DirectoryExists(dir_));
    Open(dir_ + "missing.dat", false, platform::ERROR_FILE_NOT_FOUND);
}

TEST_P(EnvironmentFiles, RenameReplacesAndRemoveDeletes) {
    ASSERT_EQ(env_->CreateWithContent(dir_ + "new.tmp", "fresh", 5), 0u);
    // The source found as NEW.TMP replaces the existing Winkel.dat, which keeps name_ as its
    // spelling, so the open below finds the five bytes fresh.
    EXPECT_EQ(env_->Rename(dir_ + "NEW.TMP", dir_ + "winkel.dat"), 0u);
    EXPECT_FALSE(env_->FileExists(dir_ + "new.tmp"));
    auto f = Open(name_, false);
    char buffer[8] = {};
    EXPECT_EQ(f->ReadAt(0, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "fresh");
    f.reset();
    // Renaming a missing source fails with a nonzero number, and removing a file twice fails the
    // second time.
    EXPECT_NE(env_->Rename(dir_ + "gone.tmp", name_), 0u);
    EXPECT_TRUE(env_->Remove(name_));
    EXPECT_FALSE(env_->Remove(name_));
    EXPECT_TRUE(env_->ListFiles(dir_).empty());
}

TEST_P(EnvironmentFiles, CreateWithContentAppearsWholeOnce) {
    const std::string name = dir_ + "tabula.lck";
    // A second CreateWithContent on an existing name fails with ERROR_ALREADY_EXISTS and leaves
    // the first five bytes. The sorted listing shows that no other file is left beside it.
    EXPECT_EQ(env_->CreateWithContent(name, "first", 5), 0u);
    EXPECT_EQ(env_->CreateWithContent(name, "second", 6), platform::ERROR_ALREADY_EXISTS);
    auto f = Open(name, false);
    EXPECT_EQ(f->Size(), 5);
    std::vector<std::string> files = env_->ListFiles(dir_);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Winkel.dat", "tabula.lck"}));  // nothing else beside
    if (GetParam().system) {
        // Only checked on the real file system: a missing folder gives ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(env_->CreateWithContent(dir_ + "missing/tabula.lck", "x", 1), platform::ERROR_FILE_NOT_FOUND);
    }
}

TEST_P(EnvironmentFiles, DirectoriesAndFullPaths) {
    EXPECT_TRUE(env_->MakeDirectories(dir_ + "a/b/c/"));
    EXPECT_TRUE(env_->DirectoryExists(dir_ + "A/B"));
    EXPECT_FALSE(env_->DirectoryExists(dir_ + "a/x"));
    // MakeDirectories fails when a part of the path is a file.
    EXPECT_FALSE(env_->MakeDirectories(name_ + "/sub"));  // below a file
    // FullPath drops the . parts and folds each .. with the part before it.
    EXPECT_EQ(env_->FullPath(dir_ + "a/./b/../b"), dir_ + "a/b");
}

INSTANTIATE_TEST_SUITE_P(Both, EnvironmentFiles,
                         ::testing::Values(EnvironmentCase{"System", true}, EnvironmentCase{"InMemory", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is made read-only with chmod 0444, and the open with true as its second argument still
// succeeds but marks the file ReadOnly. Opening the directory itself gives ERROR_ACCESS_DENIED.
TEST(SystemEnvironment, WriteProtectedFilesOpenReadOnly) {
    ScratchDir dir;
    const std::string name = dir.Write("ro.dat", "0123");
    ::chmod(name.c_str(), 0444);
    std::unique_ptr<File> f;
    ASSERT_EQ(platform::SystemEnvironment().Open(name, true, false, f), 0u);
    EXPECT_TRUE(f->ReadOnly());
    EXPECT_EQ(platform::SystemEnvironment().Open(dir.Path(), false, false, f), platform::ERROR_ACCESS_DENIED);
}

TEST(SystemEnvironment, ClockAndZone) {
    platform::Environment& env = platform::SystemEnvironment();
    const auto offset = env.UtcOffsetSeconds();
    ASSERT_TRUE(offset.has_value());
    // Times count in days, so the offset in seconds is divided by 86400. The allowed gap is five
    // seconds.
    EXPECT_NEAR(env.NowLocal(), env.NowUtc() + static_cast<double>(*offset) / 86400.0, 5.0 / 86400);
}

TEST(FileErrors, ErrnoToWindowsErrorNumbersAndTexts) {
    // Each errno value maps to a Windows error number.
    EXPECT_EQ(platform::WindowsFileError(ENOENT), 2u);
    EXPECT_EQ(platform::WindowsFileError(ENOTDIR), 3u);
    EXPECT_EQ(platform::WindowsFileError(EMFILE), 4u);
    EXPECT_EQ(platform::WindowsFileError(EACCES), 5u);
    EXPECT_EQ(platform::WindowsFileError(EBADF), 6u);
    EXPECT_EQ(platform::WindowsFileError(ENOMEM), 8u);
    EXPECT_EQ(platform::WindowsFileError(EXDEV), 17u);
    EXPECT_EQ(platform::WindowsFileError(EWOULDBLOCK), 32u);
    EXPECT_EQ(platform::WindowsFileError(EEXIST), 183u);
    EXPECT_EQ(platform::SystemErrorMessage(2), "The system cannot find the file specified");
    // A number without a known text gets a generic text that names the number.
    EXPECT_EQ(platform::SystemErrorMessage(99999), "System error 99999");
}

}  // namespace
