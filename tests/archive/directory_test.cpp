// Reading an archive's central directory.
#include <fstream>

#include "archive/zip_directory.h"
#include "archive/zip_messages.h"
#include "archive_fixture.h"

namespace archive::testing {
namespace {

class DirectoryTest : public ArchiveTest {
protected:
    // Builds a two-entry archive with Info-ZIP and returns its bytes, so that each case can alter
    // a copy.
    std::string MakeArchiveBytes() {
        WriteFile("src/one.txt", "one");
        WriteFile("src/two.txt", "two");
        Zip("src", "../base.zip one.txt two.txt");
        return ReadFile(Path("base.zip"));
    }
    // Locates and reads every record; the first failure or 0.
    int ReadAll(const std::string& bytes, TZipDirectoryReader& reader, std::vector<TZipDirEntry>& entries) {
        WriteFile("probe.zip", bytes);
        // A nonzero code from any step ends ReadAll at once. The reader keeps its warnings, so the
        // caller can compare them afterwards.
        if (int error = reader.Open(PathText("probe.zip"))) return error;
        if (int error = reader.LocateDirectory()) return error;
        // EntryCount comes from the end record, so a count larger than the records present makes
        // one ReadEntry fail.
        for (int i = 0; i < reader.EntryCount(); ++i) {
            TZipDirEntry entry;
            if (int error = reader.ReadEntry(entry)) return error;
            entries.push_back(entry);
        }
        return 0;
    }
};

TEST_F(DirectoryTest, WarningsAndErrorsOfDamagedArchives) {
    const std::string good = MakeArchiveBytes();
    // "PK\x01\x02" is the zip central directory header signature; its first match is where the
    // directory begins.
    const std::size_t central = good.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    struct Case {
        const char* what;
        std::string bytes;
        int error;
        std::vector<int> warnings;
    };
    std::string badSignature = good;
    // Changing the third byte breaks the first header signature.
    badSignature[central + 2] = 'X';
    std::string moreEntries = good;
    // Without a comment, the end-of-central-directory record is the last 22 bytes. Offset 10 holds
    // the total entry count, raised here to 3 while only two records exist.
    moreEntries[good.size() - 22 + 10] = 3;
    const std::vector<Case> cases = {
        {"intact", good, 0, {}},
        {"garbage after the end", good + "trailing garbage", 0, {LI_GarbageAtEOF}},
        {"zero padding after the end", good + std::string(40, '\0'), 0, {}},
        {"data in front of it", "a self-extractor stub " + good, 0, {LI_WrongZipStruct}},
        {"wrong central signature", badSignature, DS_CEHWrongSig, {}},
        {"more entries announced than recorded", moreEntries, DS_CEHWrongSig, {}},
        {"no end record", good.substr(0, good.size() - 22), DS_NoValidZip, {}},
    };
    for (const Case& c : cases) {
        TZipDirectoryReader reader;
        std::vector<TZipDirEntry> entries;
        const int error = ReadAll(c.bytes, reader, entries);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(reader.Warnings(), c.warnings) << c.what;
        if (c.error == 0) {
            ASSERT_EQ(entries.size(), 2u) << c.what;
            EXPECT_EQ(entries[0].FileName, "one.txt");
            EXPECT_EQ(entries[1].UncomprSize, 3u);
            EXPECT_FALSE(entries[0].Encrypted);
        }
    }
}

TEST_F(DirectoryTest, OemNamesAreConverted) {
    EXPECT_EQ(OemToAnsi("\xC9\xCD\xBB\xBA"), "+-+|");
    EXPECT_EQ(OemToAnsi("\x81\xE1\x9F\x80"), "\xFC\xDF\x83\xC7");
    EXPECT_EQ(OemToAnsi("plain ASCII"), "plain ASCII");
    // The first argument is the version-made-by word: the host in the high byte and the zip
    // version in the low byte, so 0x0B32 is host 11 with version 50. An MS-DOS host counts as OEM
    // only when the third argument is set, and a Unix host only when the second is.
    EXPECT_TRUE(StoredAsOem(0x0014, false, true));   // MS-DOS host, automatic
    EXPECT_FALSE(StoredAsOem(0x0014, false, false));
    EXPECT_TRUE(StoredAsOem(0x0614, false, false));  // HPFS host
    EXPECT_TRUE(StoredAsOem(0x0B32, false, false));  // NTFS host, version 50
    EXPECT_FALSE(StoredAsOem(0x0B14, false, false));
    EXPECT_FALSE(StoredAsOem(0x031E, false, true));  // Unix host
    EXPECT_TRUE(StoredAsOem(0x031E, true, false));
}

}  // namespace
}  // namespace archive::testing
