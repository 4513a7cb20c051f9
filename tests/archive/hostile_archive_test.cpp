// A hostile package must not write outside the destination.
#include "archive_fixture.h"

#include <cstdint>

namespace archive::testing {
namespace {

// Each test gets an empty dest to extract into and an outside directory holding one file that
// reads "untouched". Any write that escapes dest therefore shows up as a changed or extra file in
// outside.
class HostileArchiveTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        fs::create_directories(Path("dest"));
        fs::create_directories(Path("outside"));
        WriteFile("outside/victim.txt", "untouched");
    }
    // Extracts with the installation's settings; skipped entries are collected.
    int Extract(const std::string& archive) {
        TZipArchive zip;
        ConfigureLikeInstaller(zip);
        zip.ExtrBaseDir = PathText("dest");
        // The handler records each refused entry and requires a nonzero error code with it, so an
        // entry skipped without an error fails the test. It captures by reference and only runs
        // during ExtractFiles in this call.
        zip.OnExtractSkipped = [&](TZipEvents::Sender, const std::string& file, TZipSkipType, int error) {
            skipped_.push_back(file);
            EXPECT_NE(error, 0) << file;
        };
        zip.SetZipFileName(PathText(archive));
        zip.ExtractFiles();
        // FullErrorCode is read while zip is still alive, and the tests require both it and the
        // returned ErrorCode to be nonzero.
        fullErrorCode_ = zip.FullErrorCode();
        return zip.ErrorCode();
    }
    void ExpectOutsideUntouched() {
        EXPECT_EQ(ReadFile(Path("outside/victim.txt")), "untouched");
        // Exactly one entry may remain in outside: victim.txt. A file written through an escaping
        // name raises the count, and evil.txt at the test root is where a "../" name relative to
        // dest would land.
        EXPECT_EQ(std::distance(fs::directory_iterator(Path("outside")), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(Path("evil.txt")));
    }
    std::vector<std::string> skipped_;
    int fullErrorCode_ = 0;
};

TEST_F(HostileArchiveTest, EscapingNamesAreRefusedAndReported) {
    // The names cover parent steps with either separator, climbs that first descend into sub, a
    // native absolute path, a rooted backslash path, drive-relative and drive-absolute forms, and
    // a name aimed at the existing victim.
    const std::vector<std::string> names = {
        "../evil.txt",          "..\\evil.txt",       "sub/../../evil.txt", "sub\\..\\..\\evil.txt",
        PathText("outside/abs.txt"), "\\outside\\abs.txt", "C:evil.txt",   "C:/evil.txt",
        "../outside/victim.txt",
    };
    for (const std::string& name : names) {
        // skipped_ belongs to the fixture, so it is cleared for each name. Each archive pairs the
        // hostile entry with good.txt to show the rest still extracts.
        skipped_.clear();
        MakeRawArchive("hostile.zip", {{"good.txt", "fine"}, {name, "gotcha"}});
        EXPECT_NE(Extract("hostile.zip"), 0) << name;
        EXPECT_NE(fullErrorCode_, 0) << name;
        // ASSERT ends the loop at the first name that is not reported exactly once.
        ASSERT_EQ(skipped_.size(), 1u) << name;
        EXPECT_EQ(ReadFile(Path("dest/good.txt")), "fine");
        ExpectOutsideUntouched();
    }
}

TEST_F(HostileArchiveTest, LinksAreNeitherWrittenNorFollowed) {
    // A symbolic-link entry (Info-ZIP -y stores the link itself).
    fs::create_directories(Path("src"));
    // src/sub is a directory link to outside; with -y the link itself is stored as the entry sub
    // instead of what it points to.
    fs::create_directory_symlink(Path("outside"), Path("src/sub"));
    WriteFile("src/plain.txt", "plain");
    Zip("src", "-y ../links.zip sub plain.txt");
    EXPECT_NE(Extract("links.zip"), 0);
    EXPECT_NE(fullErrorCode_, 0);
    // Only the link entry is refused, and symlink_status checks without following, so dest/sub
    // must not exist even as a dangling link.
    EXPECT_EQ(skipped_, std::vector<std::string>{"sub"});
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("dest/sub"))));
    EXPECT_EQ(ReadFile(Path("dest/plain.txt")), "plain");

    // Links already standing in the destination: a file link is replaced by
    // the entry, a directory link leading outside refuses the entry.
    fs::create_symlink(Path("outside/victim.txt"), Path("dest/victim.txt"));
    // dest/away leads outside; writing away/new.txt through it would add a file there and fail
    // ExpectOutsideUntouched.
    fs::create_directory_symlink(Path("outside"), Path("dest/away"));
    MakeRawArchive("over.zip", {{"victim.txt", "replaced"}, {"away/new.txt", "gotcha"}});
    skipped_.clear();
    EXPECT_NE(Extract("over.zip"), 0);
    EXPECT_EQ(skipped_, std::vector<std::string>{"away/new.txt"});
    // The file link is replaced by a regular file rather than written through, so
    // outside/victim.txt keeps "untouched".
    EXPECT_FALSE(fs::is_symlink(Path("dest/victim.txt")));
    EXPECT_EQ(ReadFile(Path("dest/victim.txt")), "replaced");
    ExpectOutsideUntouched();
}

TEST_F(HostileArchiveTest, NameChangedByTheHandlerIsCheckedToo) {
    MakeRawArchive("plain.zip", {{"a.txt", "gotcha"}});
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("dest");
    // Every entry's name is rewritten to one that climbs out of dest and flagged as changed, so
    // the containment check must apply to the name after the handler.
    zip.OnSetExtName = [](TZipEvents::Sender, std::string& name, bool& changed) {
        name = "../evil.txt";
        changed = true;
    };
    zip.SetZipFileName(PathText("plain.zip"));
    EXPECT_NE(zip.ExtractFiles(), 0);
    EXPECT_NE(zip.FullErrorCode(), 0);
    // The only entry was refused, so nothing counts as extracted.
    EXPECT_EQ(zip.SuccessCount(), 0);
    ExpectOutsideUntouched();
}

// A zip64 archive of stored one-byte entries whose directory announces each
// entry's uncompressed size as `announced`.
std::string Zip64WithAnnouncedSizes(const std::vector<std::string>& names, std::uint64_t announced) {
    // Appends v as `bytes` little-endian bytes, low byte first; put(s, 0x1234, 2) appends 0x34
    // then 0x12.
    auto put = [](std::string& out, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string local, central;
    for (const std::string& name : names) {
        // Where this entry's local header starts; the central record stores it so a reader can
        // find the entry.
        const std::size_t offset = local.size();
        put(local, 0x04034b50, 4);
        put(local, 45, 2), put(local, 0, 2), put(local, 0, 2);  // version, flags, stored
        put(local, 0, 4), put(local, 0, 4);                     // time and date, checksum
        put(local, 0xFFFFFFFF, 4), put(local, 0xFFFFFFFF, 4);   // sizes in the zip64 field
        put(local, name.size(), 2), put(local, 20, 2);
        local += name;
        // Zip64 extra field (header ID 1, 16 data bytes): the announced uncompressed size, then
        // compressed size 1, matching the single data byte 'x'.
        put(local, 1, 2), put(local, 16, 2), put(local, announced, 8), put(local, 1, 8);
        local += 'x';
        put(central, 0x02014b50, 4);
        put(central, 45, 2), put(central, 45, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 4), put(central, 0, 4);
        put(central, 0xFFFFFFFF, 4), put(central, 0xFFFFFFFF, 4);
        put(central, name.size(), 2), put(central, 20, 2), put(central, 0, 2);  // name, extra, comment
        // Disk number, internal and external attributes, then the local header offset.
        put(central, 0, 2), put(central, 0, 2), put(central, 0, 4), put(central, offset, 4);
        central += name;
        put(central, 1, 2), put(central, 16, 2), put(central, announced, 8), put(central, 1, 8);
    }
    std::string end;
    put(end, 0x06054b50, 4);
    // End record: both disk numbers 0, entry counts for this disk and in total, then the directory
    // size. Its offset equals local.size() because the directory follows the local records
    // directly.
    put(end, 0, 2), put(end, 0, 2), put(end, names.size(), 2), put(end, names.size(), 2);
    put(end, central.size(), 4), put(end, local.size(), 4), put(end, 0, 2);
    return local + central + end;
}

// The announced sizes are summed for the progress total: their sum stops at
// the largest size instead of overflowing, and the entries, whose data do
// not match, are skipped without leaving a file.
TEST_F(HostileArchiveTest, AnnouncedZip64SizesBeyondAnyTotalAreNotSummedPastIt) {
    // Each of the two entries announces 0x7FFFFFFFFFFFFFF0, and their sum exceeds INT64_MAX, so an
    // unchecked signed sum would wrap negative.
    WriteFile("huge.zip", Zip64WithAnnouncedSizes({"a.txt", "b.txt"}, 0x7FFFFFFFFFFFFFF0ull));
    std::vector<std::int64_t> totals;
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("dest");
    zip.OnProgress = [&](TZipEvents::Sender, TZipProgressType type, const std::string&, std::int64_t size) {
        if (type == TotalSize2Process) totals.push_back(size);
    };
    zip.SetZipFileName(PathText("huge.zip"));
    EXPECT_NE(zip.ExtractFiles(), 0);
    // A single total is reported, held at INT64_MAX.
    EXPECT_EQ(totals, std::vector<std::int64_t>{INT64_MAX});
    EXPECT_EQ(zip.SuccessCount(), 0);
    // dest stays empty: no partial file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("dest")), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace archive::testing
