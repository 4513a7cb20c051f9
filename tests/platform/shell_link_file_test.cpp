/*
 * Tests ShellLinkObject, which holds the properties of a Windows shortcut and converts them to and
 * from .lnk bytes. SampleLink fills every property. The tests compare objects through
 * ExpectSameProperties after Serialize and Deserialize or Save and Load, read header fields at
 * fixed offsets, feed in hand-built and damaged bytes, and check the result against lnkinfo, an
 * independent Linux reader. Under Wine, one known difference in the show command is worked around
 * and then reported as a skip.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/shell_link_file.h"
#include "lnk_info.h"
#include "scratch_dir.h"
#include "../support/wine.h"

using platform::ShellLinkObject;

namespace {

// A path below the product directory, written with the system's delimiter.
std::string ProductPath(std::string relative) {
#ifdef _WIN32
    std::replace(relative.begin(), relative.end(), '/', '\\');
    // Windows builds get a drive letter and backslashes, and other builds an absolute Unix path,
    // so the same sample data is valid on both.
    return "C:\\VESTARO07\\" + relative;
#else
    return "/opt/VESTARO07/" + relative;
#endif
}

ShellLinkObject SampleLink() {
    ShellLinkObject link;
    link.SetPath(ProductPath("Sync/Klant/UploadViradEvid.exe"));
    link.SetArguments("\"" + ProductPath("Sync/Klant/uploadklantsync.xml") + "\" caf\xE9");
    link.SetDescription("UploadViradEvid - Instellingen");
    link.SetWorkingDirectory(ProductPath("Sync/Klant/"));
    // Icon index 4 is expected as the 32-bit value at header offset 56.
    link.SetIconLocation(ProductPath("icons.dll"), 4);
    link.SetHotkey(0x0641);  // Ctrl+Shift+A
    // This value is expected as 3 at header offset 60.
    link.SetShowCmd(platform::SW_SHOWMAXIMIZED);
    return link;
}

// Compares every property through its getter, so the objects may come from any source. Each
// mismatch is reported and the comparison goes on.
void ExpectSameProperties(const ShellLinkObject& a, const ShellLinkObject& b) {
    EXPECT_EQ(a.Path(), b.Path());
    EXPECT_EQ(a.Arguments(), b.Arguments());
    EXPECT_EQ(a.Description(), b.Description());
    EXPECT_EQ(a.WorkingDirectory(), b.WorkingDirectory());
    EXPECT_EQ(a.IconFile(), b.IconFile());
    EXPECT_EQ(a.IconIndex(), b.IconIndex());
    EXPECT_EQ(a.Hotkey(), b.Hotkey());
    EXPECT_EQ(a.ShowCmd(), b.ShowCmd());
}

TEST(ShellLinkFile, HeaderFieldsAtTheirPublishedOffsets) {
    const std::string bytes = SampleLink().Serialize();
    // 76 bytes is the header alone, and every offset read below lies inside it.
    ASSERT_GE(bytes.size(), 76u);
    // Reads a little-endian 32-bit value byte by byte, independent of the host's byte order. The
    // cast to uint8_t stops a char with its high bit set from sign-extending.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
                                          static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
                                          static_cast<std::uint8_t>(bytes[at + 3]) << 24);
    };
    // 0x4C is 76, the header length asserted above.
    EXPECT_EQ(u32(0), 0x4Cu);
    EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
    // Link info, name, working directory, arguments and icon location; ANSI strings.
    EXPECT_EQ(u32(20), 0x02u | 0x04u | 0x10u | 0x20u | 0x40u);
    EXPECT_EQ(u32(56), 4u);
    EXPECT_EQ(u32(60), 3u);
    // Only the low 16 bits are compared with the hotkey.
    EXPECT_EQ(u32(64) & 0xFFFF, 0x0641u);
    // The bytes end with four zero bytes, the terminal block.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
}

TEST(ShellLinkFile, SaveAndLoadKeepEveryProperty) {
    ScratchDir dir;
    const ShellLinkObject written = SampleLink();
    ASSERT_TRUE(written.Save(dir.Path() + "a b.lnk"));
    ShellLinkObject read;
    // The file is saved as 'a b.lnk' and loaded as 'A B.LNK', so Load must find it regardless of
    // letter case.
    ASSERT_TRUE(read.Load(dir.Path() + "A B.LNK"));
    // Under Wine the show command is checked in the raw header byte instead. It is then copied
    // into the loaded object so the other properties still get compared before the skip.
    if (wine::Running()) {
        // The file holds the show command at its place in the header, but
        // Wine's link object does not hand it back after loading.
        const std::string bytes = ReadAll(dir.Path() + "a b.lnk");
        ASSERT_GE(bytes.size(), 76u);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[60]), written.ShowCmd());
        read.SetShowCmd(written.ShowCmd());
        ExpectSameProperties(written, read);
        SKIP_WHERE_WINE_DIFFERS("its loaded link object reports the show command as 1");
    }
    ExpectSameProperties(written, read);
}

TEST(ShellLinkFile, EmptyStringsAreLeftOut) {
    ShellLinkObject empty;
    const std::string bytes = empty.Serialize();
    // An empty object is just the 76-byte header plus the 4-byte terminal block, with no string
    // sections.
    EXPECT_EQ(bytes.size(), 76u + 4u);
    ShellLinkObject read;
    // Deserialize must clear this stale description, because the empty link carries none.
    read.SetDescription("stale");
    ASSERT_TRUE(read.Deserialize(bytes));
    ExpectSameProperties(empty, read);
}

// A shortcut holding only a relative path (ANSI or Unicode) with a zero byte
// in it: the path ends there, and a save and a load keep it as loaded.
TEST(ShellLinkFile, RelativePathEndsAtAZeroByteAndSurvivesARoundTrip) {
    // Builds the bytes of an empty link by hand, with new flags. After them come a 16-bit count,
    // the text (each char followed by a zero byte when Unicode) and the terminal block.
    auto withRelativePath = [](const std::string& stored, bool unicode) {
        std::string bytes = ShellLinkObject().Serialize();
        bytes.resize(bytes.size() - 4);  // the terminal block comes last again
        bytes[20] = static_cast<char>(0x08 | (unicode ? 0x80 : 0));  // HasRelativePath, IsUnicode
        std::string text;
        for (char c : stored) {
            text += c;
            if (unicode) text += '\0';
        }
        // The count is 20 in both cases: it counts characters, so Unicode text of 40 bytes still
        // gives 20.
        bytes += static_cast<char>(stored.size());
        bytes += '\0';
        return bytes + text + std::string(4, '\0');
    };
    // The explicit length keeps the zero byte, the ninth character, and everything after it in the
    // string.
    const std::string stored("..\\Klant\0\\Upload.exe", 20);
    for (const bool unicode : {false, true}) {
        ScratchDir dir;
        ShellLinkObject loaded;
        ASSERT_TRUE(loaded.Deserialize(withRelativePath(stored, unicode))) << unicode;
        // Only the 8 characters before the zero byte become the path.
        EXPECT_EQ(loaded.Path(), "..\\Klant") << unicode;
        ASSERT_TRUE(loaded.Save(dir.Path() + "k.lnk"));
        ShellLinkObject reloaded;
        ASSERT_TRUE(reloaded.Load(dir.Path() + "k.lnk"));
        ExpectSameProperties(loaded, reloaded);
    }
}

TEST(ShellLinkFile, RefusesWhatIsNoShellLink) {
    ScratchDir dir;
    ShellLinkObject link = SampleLink();
    const std::string good = link.Serialize();
    EXPECT_FALSE(link.Deserialize(""));
    EXPECT_FALSE(link.Deserialize(std::string(76, '\0')));
    // A link cut inside its link info, an all-zero header and empty input are all refused.
    EXPECT_FALSE(link.Deserialize(good.substr(0, 100)));  // cut inside the link info
    EXPECT_FALSE(link.Load(dir.Path() + "missing.lnk"));
    // The failed deserializations and the failed load leave every property as SampleLink set it.
    ExpectSameProperties(link, SampleLink());
    EXPECT_FALSE(link.Save(dir.Path() + "no such dir/x.lnk"));
    // A save into a directory that does not exist fails and does not create the directory.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "no such dir"));
}

TEST(ShellLinkFile, IndependentReaderShowsTheSameValues) {
    // Without lnkinfo the test is skipped, not failed.
    if (!HaveLnkInfo()) GTEST_SKIP() << "lnkinfo (Debian liblnk-utils) is not installed; scripts/bootstrap installs it";
    ScratchDir dir;
    ASSERT_TRUE(SampleLink().Save(dir.Path() + "sample.lnk"));
    auto fields = LnkInfo(dir.Path() + "sample.lnk");
    EXPECT_EQ(fields["Local path"], ProductPath("Sync/Klant/UploadViradEvid.exe"));
    EXPECT_EQ(fields["Description"], "UploadViradEvid - Instellingen");
    EXPECT_EQ(fields["Working directory"], ProductPath("Sync/Klant/"));
    // lnkinfo shows the arguments' byte E9 as the UTF-8 pair C3 A9.
    EXPECT_EQ(fields["Command line arguments"], "\"" + ProductPath("Sync/Klant/uploadklantsync.xml") + "\" caf\xC3\xA9");
    EXPECT_EQ(fields["Icon location"], ProductPath("icons.dll"));
    EXPECT_EQ(fields["Icon index"], "4");
    // lnkinfo reads the link's path as being on a fixed drive.
    EXPECT_EQ(fields["Drive type"], "Fixed (3)");
}

}  // namespace
