/*
 * Checks IniFile's profile reader through a table of file contents: line ends, blanks, quotes,
 * comments, duplicates, a missing or misplaced section, and the UTF-8 signature. Further tests
 * cover missing files, case-insensitive file names, values and key lists cut at their buffer
 * sizes, and the conversion of values to integers and booleans. Some cases are skipped where
 * SKIP_WHERE_WINE_DIFFERS applies, for the reasons its messages give.
 */
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "scratch_dir.h"
#include "../support/wine.h"

using platform::IniFile;

namespace {

// Each case writes content to CONFIG07.INI and reads section and key with the default <default>,
// so an expected <default> means the key was not found.
struct ValueCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    const char* expected;
};

class IniValues : public testing::TestWithParam<ValueCase> {};

TEST_P(IniValues, ReadStringFollowsTheProfileRules) {
    const ValueCase& c = GetParam();
    const std::string name = c.name;
    // The skip is matched by the case name, so renaming either of these two cases has to be copied
    // here.
    if (name == "LineWithoutEqualsIsAKeyWithoutValue" || name == "UnclosedSectionHeader")
        SKIP_WHERE_WINE_DIFFERS("its profile reader drops lines without \"=\" and unclosed section names");
    ScratchDir dir;
    const IniFile ini(dir.Write("CONFIG07.INI", c.content));
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniValues, testing::Values(
    ValueCase{"CrLf", "[S]\r\nk=v\r\nx=y\r\n", "S", "x", "y"},
    ValueCase{"Lf", "[S]\nk=v\nx=y", "S", "x", "y"},
    ValueCase{"NamesIgnoreCase", "[Bedrijven]\nKey=v\n", "BEDRIJVEN", "kEY", "v"},
    ValueCase{"BlanksAroundEquals", "[S]\n  k \t=  v w  \n", "S", "k", "v w"},
    ValueCase{"BlanksInSectionHeader", "  [ S ]  \nk=v\n", "S", "k", "v"},
    ValueCase{"DoubleQuotesRemoved", "[S]\nk=\" quoted \"\n", "S", "k", " quoted "},
    ValueCase{"SingleQuotesRemoved", "[S]\nk='v'\n", "S", "k", "v"},
    ValueCase{"UnpairedQuoteKept", "[S]\nk=\"v\n", "S", "k", "\"v"},
    ValueCase{"MixedQuotesKept", "[S]\nk=\"v'\n", "S", "k", "\"v'"},
    ValueCase{"FirstDuplicateKeyWins", "[S]\nk=first\nK=second\n", "S", "k", "first"},
    ValueCase{"FirstDuplicateSectionWins", "[S]\nk=first\n[s]\nk=second\n", "S", "k", "first"},
    ValueCase{"CommentLineIgnored", "[S]\n;k=comment\nk=v\n", "S", "k", "v"},
    ValueCase{"IndentedCommentIgnored", "[S]\n   ;k=comment\n", "S", "k", "<default>"},
    ValueCase{"SemicolonLaterIsValue", "[S]\nk=a ; b\n", "S", "k", "a ; b"},
    ValueCase{"HashIsNoComment", "[S]\n#k=v\n", "S", "#k", "v"},
    ValueCase{"OnlyFirstEqualsSplits", "[S]\nk=a=b\n", "S", "k", "a=b"},
    ValueCase{"EmptyValue", "[S]\nk=\n", "S", "k", ""},
    ValueCase{"LineWithoutEqualsIsAKeyWithoutValue", "[S]\nlonely\n", "S", "lonely", ""},
    ValueCase{"MissingKey", "[S]\nk=v\n", "S", "other", "<default>"},
    ValueCase{"MissingSection", "[S]\nk=v\n", "T", "k", "<default>"},
    ValueCase{"KeysBeforeAnySection", "k=v\n[S]\n", "S", "k", "<default>"},
    ValueCase{"UnclosedSectionHeader", "[S\nk=v\n", "S", "k", "v"},
    ValueCase{"EmptyFile", "", "S", "k", "<default>"},
    ValueCase{"Utf8SignatureSkipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
    ValueCase{"HighBytesKept", "[S]\nk=Caf\xE9 M\xFCller\n", "S", "k", "Caf\xE9 M\xFCller"},
    ValueCase{"CrOnlyLineEnds", "[S]\rk=v\r", "S", "k", "v"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// With no file, every reader returns its default, true for ReadBool as well.
TEST(IniFile, MissingFileGivesDefaults) {
    ScratchDir dir;
    const IniFile ini(dir.Path() + "CONFIG07.INI");
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    EXPECT_TRUE(ini.ReadSectionKeys("S").empty());
    EXPECT_TRUE(ini.ReadBool("S", "k", true));
    EXPECT_EQ(ini.ReadInteger("S", "k", 42), 42);
}

TEST(IniFile, DirectoryInsteadOfFileReadsAsMissing) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path() + "CONFIG07.INI");
    EXPECT_FALSE(IniFile(dir.Path() + "CONFIG07.INI").Exists());
}

TEST(IniFile, FileNameIgnoresLetterCase) {
    ScratchDir dir;
    dir.Write("config07.ini", "[S]\nk=v\n");
    const IniFile ini(dir.Path() + "CONFIG07.INI");
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
}

TEST(IniFile, ValuesAreCutToTheValueBuffer) {
    ScratchDir dir;
    const std::string longValue(3000, 'x');
    // Values are cut to 2047 characters: the 3000-character value loses its tail, one of exactly
    // 2047 stays whole, and a long default is cut the same way.
    const IniFile ini(dir.Write("a.ini", "[S]\nk=" + longValue + "\nexact=" + std::string(2047, 'y') + "\n"));
    EXPECT_EQ(ini.ReadString("S", "k", ""), std::string(2047, 'x'));
    EXPECT_EQ(ini.ReadString("S", "exact", ""), std::string(2047, 'y'));
    EXPECT_EQ(ini.ReadString("S", "missing", longValue), std::string(2047, 'x'));
}

TEST(IniFile, SectionKeysInFileOrderWithDuplicates) {
    SKIP_WHERE_WINE_DIFFERS("its key list leaves out repeated keys and lines without \"=\"");
    ScratchDir dir;
    const IniFile ini(dir.Write("a.ini",
        "[BEDRIJVEN]\r\n001=Beta\r\n; 002=Commented\r\n000=Alpha\r\nnovalue\r\n=nameless\r\n001=Again\r\n"
        "[OTHER]\r\nx=1\r\n[bedrijven]\r\nlate=1\r\n"));
    // Keys come in file order with repeats kept. The comment line and the nameless entry are left
    // out, and the later section bedrijven adds nothing, as the first section of a name wins.
    EXPECT_EQ(ini.ReadSectionKeys("Bedrijven"),
              (std::vector<std::string>{"001", "000", "novalue", "001"}));
    EXPECT_TRUE(ini.ReadSectionKeys("NONE").empty());
}

TEST(IniFile, KeyListIsCutToItsBuffer) {
    ScratchDir dir;
    // 2000 keys of 9 characters take 20000 characters with their separators.
    std::string content = "[S]\n";
    // Keys run from key100000 to key101999, 9 characters each plus a separator, so 2000 keys take
    // 20000 characters.
    for (int i = 0; i < 2000; ++i) content += "key" + std::to_string(100000 + i) + "=v\n";
    const IniFile ini(dir.Write("a.ini", content));
    const std::vector<std::string> keys = ini.ReadSectionKeys("S");
    // 16382 characters of names and separators: 1638 whole keys, then 2 characters.
    ASSERT_EQ(keys.size(), 1639u);
    EXPECT_EQ(keys[1637], "key101637");
    EXPECT_EQ(keys[1638], "ke");
}

// The default is 7, so an expected 7 means the text was refused.
struct IntegerCase {
    const char* value;
    std::int32_t expected;  // with default 7
};

class IniIntegers : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegers, ReadIntegerUsesTheRunTimeConversion) {
    ScratchDir dir;
    const IniFile ini(dir.Write("a.ini", std::string("[S]\nk=") + GetParam().value + "\n"));
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), GetParam().expected) << "value \"" << GetParam().value << "\"";
}

// $ and x mark hexadecimal like 0x, and leading blanks and paired quotes are removed first.
// 2147483648 is refused as too large, yet 0xFFFFFFFF wraps to -1.
INSTANTIATE_TEST_SUITE_P(Cases, IniIntegers, testing::Values(
    IntegerCase{"1", 1}, IntegerCase{"0", 0}, IntegerCase{"-12", -12}, IntegerCase{"+5", 5},
    IntegerCase{"0x10", 16}, IntegerCase{"0X1f", 31}, IntegerCase{"$10", 16}, IntegerCase{"x10", 16},
    IntegerCase{"  $ff", 255},
    IntegerCase{"0x", 7}, IntegerCase{"", 7}, IntegerCase{"yes", 7}, IntegerCase{"true", 7},
    IntegerCase{"1.5", 7}, IntegerCase{"12abc", 7}, IntegerCase{"\" 3\"", 3},
    IntegerCase{"2147483647", 2147483647}, IntegerCase{"2147483648", 7}, IntegerCase{"0xFFFFFFFF", -1}));

// A boolean is true for any integer other than zero. A value that is no integer, such as true,
// gives the default, and an empty value gives false here.
TEST(IniFile, BooleanIsAnIntegerOtherThanZero) {
    ScratchDir dir;
    const IniFile ini(dir.Write("a.ini", "[S]\none=1\nzero=0\nhex=0x10\nword=true\nempty=\n"));
    EXPECT_TRUE(ini.ReadBool("S", "one", false));
    EXPECT_TRUE(ini.ReadBool("S", "hex", false));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    EXPECT_FALSE(ini.ReadBool("S", "word", false));
    EXPECT_TRUE(ini.ReadBool("S", "word", true));
    EXPECT_FALSE(ini.ReadBool("S", "empty", false));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));
}

}  // namespace
