// Table files: sharing between opens, byte-range locks far past the end of
// the file, read-only files, and Windows error numbers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/file_lock.h"
#include "platform/table_file_io.h"

namespace {

// Each test gets its own 10-byte file, "0123456789", named from the fixture object's address.
class TableFileIo : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = (std::filesystem::temp_directory_path() /
                 ("table_file_io_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".dat"))
                    .string();
        std::ofstream(name_) << "0123456789";
    }
    void TearDown() override {
        // Write permission is added back before removal, because one test leaves the file
        // read-only.
        std::filesystem::permissions(name_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove(name_);
    }
    std::string name_;
};

TEST_F(TableFileIo, ExclusiveOpensConflictWithEveryOtherOpen) {
    platform::TableFile a, b, c;
    ASSERT_EQ(a.Open(name_, true, false), 0u);
    EXPECT_EQ(b.Open(name_, true, false), 0u);
    // Open's third argument asks for exclusive use. Two shared opens can coexist, but the
    // exclusive open is refused while either of them is open.
    EXPECT_EQ(c.Open(name_, true, true), platform::ERROR_SHARING_VIOLATION);
    a.Close();
    b.Close();
    EXPECT_EQ(c.Open(name_, true, true), 0u);
    // An exclusive open in turn refuses shared opens, and Create on the same name is refused too.
    EXPECT_EQ(a.Open(name_, true, false), platform::ERROR_SHARING_VIOLATION);
    platform::TableFile created;
    EXPECT_EQ(created.Create(name_, false), platform::ERROR_SHARING_VIOLATION);
    c.Close();
    // With its argument true, Create refuses an existing file. With false it truncates the file,
    // so the size becomes 0.
    EXPECT_EQ(created.Create(name_, true), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(created.Create(name_, false), 0u);
    EXPECT_EQ(created.Size(), 0);
}

TEST_F(TableFileIo, ByteRangeLocksConflictBetweenOpensFarPastTheEnd) {
    platform::TableFile a, b;
    ASSERT_EQ(a.Open(name_, true, false), 0u);
    ASSERT_EQ(b.Open(name_, true, false), 0u);
    // Each region lies just below a top offset, far past the file's 10 bytes, first for the 32-bit
    // and then for the 64-bit top.
    for (const std::uint64_t top : {platform::kLockTopOffset32, platform::kLockTopOffset64}) {
        const std::uint64_t region = top - 65535;
        EXPECT_TRUE(a.TryLockRange(region, 65535));
        // A second open of the same file cannot lock a byte inside a's range.
        EXPECT_FALSE(b.TryLockRange(region + 100, 1));
        EXPECT_EQ(b.LastError(), platform::ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(b.TryLockRange(region - 1, 1));  // just below the region
        EXPECT_TRUE(a.UnlockRange(region, 65535));
        // Once a releases its range, b can lock the same byte.
        EXPECT_TRUE(b.TryLockRange(region + 100, 1));
        EXPECT_TRUE(b.UnlockRange(region + 100, 1));
        // b releases both of its locks, so the next pass starts with no locks held.
        EXPECT_TRUE(b.UnlockRange(region - 1, 1));
    }
}

TEST_F(TableFileIo, ReadsWritesAndReadOnlyFiles) {
    platform::TableFile f;
    ASSERT_EQ(f.Open(name_, true, false), 0u);
    char buffer[20] = {};
    EXPECT_EQ(f.ReadAt(5, buffer, sizeof buffer), 5);  // short at the end
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(f.WriteAt(10, "AB", 2), 2);
    // Writing 2 bytes at offset 10, the end of the file, grows it from 10 to 12 bytes.
    EXPECT_EQ(f.Size(), 12);
    EXPECT_TRUE(f.SetSize(4));
    f.Close();
    // Every write bit is removed. The open with write access below still succeeds, and ReadOnly()
    // then reports true.
    std::filesystem::permissions(name_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                            std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    ASSERT_EQ(f.Open(name_, true, false), 0u);
    EXPECT_TRUE(f.ReadOnly());
    // A missing file gives ERROR_FILE_NOT_FOUND from Open.
    EXPECT_EQ(platform::TableFile().Open(name_ + ".missing", true, false), platform::ERROR_FILE_NOT_FOUND);
}

TEST(TableFileErrors, ErrnoToWindowsErrorNumbers) {
    EXPECT_EQ(platform::WindowsFileError(ENOENT), 2u);
    EXPECT_EQ(platform::WindowsFileError(ENOTDIR), 3u);
    EXPECT_EQ(platform::WindowsFileError(EMFILE), 4u);
    EXPECT_EQ(platform::WindowsFileError(EACCES), 5u);
    EXPECT_EQ(platform::WindowsFileError(EBADF), 6u);
    EXPECT_EQ(platform::WindowsFileError(ENOMEM), 8u);
    EXPECT_EQ(platform::WindowsFileError(EXDEV), 17u);
    // EWOULDBLOCK, what a refused lock yields, maps to 32.
    EXPECT_EQ(platform::WindowsFileError(EWOULDBLOCK), 32u);
    EXPECT_EQ(platform::WindowsFileError(EEXIST), 183u);
}

TEST(CreateFileWithContent, AppearsWholeOnceAndLeavesNothingBeside) {
    // The folder is named by process id and cleared first, so leftovers from an earlier run cannot
    // change the file count below.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("create_with_content_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string name = (folder / "tabula.lck").string();
    EXPECT_EQ(platform::CreateFileWithContent(name, "first", 5), 0u);
    // A second create on an existing name fails, and the first content stays.
    EXPECT_EQ(platform::CreateFileWithContent(name, "second", 6), platform::ERROR_ALREADY_EXISTS);
    std::string content;
    std::getline(std::ifstream(name), content);
    EXPECT_EQ(content, "first");
    // Exactly one entry remains in the folder: nothing temporary is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // A missing parent folder gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(platform::CreateFileWithContent((folder / "missing" / "tabula.lck").string(), "x", 1),
              platform::ERROR_FILE_NOT_FOUND);
    std::filesystem::remove_all(folder);
}

}  // namespace
