/*
 * Checks how the company configuration file is found and read: its name below a directory text,
 * the lines of the [BEDRIJVEN] section turned into company entries, each company's own section
 * turned into settings, and the test that tells an IPv6 server address from a name. Files are
 * written into scratch directories, and one fixture file comes from the source tree.
 */
#include <gtest/gtest.h>

#include "../platform/scratch_dir.h"
#include "app/company_config.h"

using namespace app;

namespace {

TEST(CompanyConfig, FileNameBelowTheDirectoryText) {
    // A path delimiter is added only when the directory text lacks one, so an empty text gives a
    // name at the root.
    EXPECT_EQ(ConfigFileName("/opt/VESTARO07"), "/opt/VESTARO07/CONFIG07.INI");
    EXPECT_EQ(ConfigFileName("/opt/VESTARO07/"), "/opt/VESTARO07/CONFIG07.INI");
    EXPECT_EQ(ConfigFileName(""), "/CONFIG07.INI");
}

TEST(CompanyConfig, CompanyLinesInFileOrder) {
    ScratchDir dir;
    // The file is written in lower case while ConfigFileName asks for upper case, and the read
    // must still find it.
    dir.Write("config07.ini",
              "[ALGEMEEN]\r\nVERSIE=7\r\n[BEDRIJVEN]\r\n001=Beta\r\n000=Alpha\r\n002 = \"Gamma & Zn\" \r\n"
              "003=Caf\xE9 M\xFC\x6Cler\r\n[000]\r\nBEDRIJF_DIRECTORY=/data/000\r\n");
    const base::TStringList lines = ReadCompanyLines(ConfigFileName(dir.Path()));
    // Only the [BEDRIJVEN] lines come back, in file order rather than sorted, with spaces around
    // '=' and the quotes dropped and 8-bit bytes kept as they are.
    EXPECT_EQ(lines.Items(), (std::vector<std::string>{"001=Beta", "000=Alpha", "002=Gamma & Zn", "003=Caf\xE9 M\xFC\x6Cler"}));
    const auto entries = CompanyEntries(lines);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].Code, "000");
    EXPECT_EQ(entries[1].Name, "Alpha");
    EXPECT_EQ(entries[3].Name, "Caf\xE9 M\xFC\x6Cler");
}

TEST(CompanyConfig, FixtureWrittenOnWindows) {
    const std::string file = ConfigFileName(VESTARO_SOURCE_DIR "/tests/fixtures/config07");
    const auto entries = CompanyEntries(ReadCompanyLines(file));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Code, "000");
    EXPECT_EQ(entries[0].Name, "Alpha NV");
    EXPECT_EQ(entries[1].Name, "Caf\xE9 M\xFCller & Zonen");
    EXPECT_EQ(entries[2].Code, "002");
    EXPECT_EQ(entries[2].Name, "Gamma ; Delta");
    const CompanySettings second = ReadCompanySettingsFile(file, "001");
    EXPECT_EQ(second.CompanyDirectory, "/srv/vestaro/001/");
    EXPECT_TRUE(second.UseServer);
    EXPECT_EQ(second.ServerName, "127.0.0.1");
    EXPECT_FALSE(ReadCompanySettingsFile(file, "000").UseServer);
}

TEST(CompanyConfig, DuplicateCodesShowTheFirstName) {
    ScratchDir dir;
    // Lines ended by LF alone are read as well as those ended by CR LF.
    dir.Write("CONFIG07.INI", "[BEDRIJVEN]\n000=Alpha\n001=Beta\n000=Again\n");
    const auto entries = CompanyEntries(ReadCompanyLines(ConfigFileName(dir.Path())));
    // The repeated code still gives its own entry, third in order, but with the name of the first
    // line for that code.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].Code, "000");
    EXPECT_EQ(entries[2].Name, "Alpha");
}

TEST(CompanyConfig, BadFilesGiveAnEmptyOrPartialList) {
    // A line without '=' gets one appended, NUL bytes before the header hide the section, a value
    // is cut to 2047 characters, and a very long line of '[' does not stop the header after it
    // from being found.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"[ANDERS]\n000=Alpha\n", {}},
        {"[BEDRIJVEN]\n", {}},
        {"[BEDRIJVEN]\nno equals sign\n000=Alpha\n", {"no equals sign=", "000=Alpha"}},
        {std::string("\0\0\0[BEDRIJVEN]", 15), {}},
        {"[BEDRIJVEN]\n000=" + std::string(100000, 'n') + "\n", {"000=" + std::string(2047, 'n')}},
        {std::string(50000, '[') + "\n[BEDRIJVEN]\n000=A\n", {"000=A"}},
    };
    for (const auto& [content, expected] : cases) {
        ScratchDir dir;
        dir.Write("CONFIG07.INI", content);
        EXPECT_EQ(ReadCompanyLines(ConfigFileName(dir.Path())).Items(), expected) << content.substr(0, 40);
    }
    // A directory with no file gives an empty list, not an error.
    ScratchDir empty;
    EXPECT_EQ(ReadCompanyLines(ConfigFileName(empty.Path())).Count(), 0);
}

TEST(CompanyConfig, UseServerValues) {
    // Any nonzero integer turns the server on, in decimal, negative, or hex written with 0x or $;
    // the key ignores case and spaces, while words, an empty value, a bare 0x and a comment line
    // leave it off.
    const std::pair<std::string, bool> cases[] = {
        {"USE_DBSERVER=1\n", true}, {"USE_DBSERVER=0x10\n", true}, {"USE_DBSERVER=-1\n", true},
        {"USE_DBSERVER=$1\n", true}, {"use_dbserver = 1 \n", true},
        {"USE_DBSERVER=0\n", false}, {"USE_DBSERVER=\n", false}, {"USE_DBSERVER=yes\n", false},
        {"USE_DBSERVER=true\n", false}, {"", false}, {";USE_DBSERVER=1\n", false}, {"USE_DBSERVER=0x\n", false},
    };
    for (const auto& [line, expected] : cases) {
        ScratchDir dir;
        dir.Write("CONFIG07.INI", "[000]\nBEDRIJF_DIRECTORY=/data/000\n" + line + "PC_DBSERVER=db1\n");
        EXPECT_EQ(ReadCompanySettingsFile(ConfigFileName(dir.Path()), "000").UseServer, expected) << line;
    }
}

TEST(CompanyConfig, CompanySettings) {
    ScratchDir dir;
    dir.Write("CONFIG07.INI",
              "[BEDRIJVEN]\n000=Alpha\n001=Beta\n[000]\nBEDRIJF_DIRECTORY=/data/000\nUSE_DBSERVER=1\nPC_DBSERVER= fe80::1 \n"
              "[001]\nBEDRIJF_DIRECTORY=/data/001/\n");
    const std::string file = ConfigFileName(dir.Path());

    const CompanySettings alpha = ReadCompanySettingsFile(file, "000");
    // The company directory gains a trailing delimiter when it has none, and the server name is
    // trimmed.
    EXPECT_EQ(alpha.CompanyDirectory, "/data/000/");
    EXPECT_TRUE(alpha.UseServer);
    EXPECT_EQ(alpha.ServerName, "fe80::1");

    const CompanySettings beta = ReadCompanySettingsFile(file, "001");
    EXPECT_EQ(beta.CompanyDirectory, "/data/001/");
    EXPECT_FALSE(beta.UseServer);
    EXPECT_EQ(beta.ServerName, "");
    EXPECT_EQ(LocalGlobalDirectory(beta.CompanyDirectory), "/data/001/GLOBAL/");

    // A missing section, or no file at all, gives the defaults.
    for (const std::string& f : {file, dir.Path() + "none/CONFIG07.INI"}) {
        const CompanySettings missing = ReadCompanySettingsFile(f, "999");
        EXPECT_EQ(missing.CompanyDirectory, "/");
        EXPECT_FALSE(missing.UseServer);
        EXPECT_EQ(missing.ServerName, "");
    }
}

TEST(CompanyConfig, OnlyNamesWithAColonAreGivenAsIPv6Addresses) {
    // Only a text with a colon counts as IPv6, so hex-like names without one stay names, and a
    // text with two "::" is refused.
    const std::pair<const char*, bool> cases[] = {
        {"fe80::1", true}, {"::1", true}, {"2001:db8:0:0:0:0:2:1", true},
        {"beef", false}, {"cafe", false}, {"db1", false}, {"dc", false},
        {"192.168.1.5", false}, {"server", false}, {"", false}, {"1::2::3", false}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(ServerNameIsIPv6Address(name), expected) << name;
}

}  // namespace
