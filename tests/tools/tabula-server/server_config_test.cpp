// The server's configuration file, its command line and the address masks.
#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "server_config.h"

namespace tabula_server {
namespace {

// The file sits under conf/, so the relative directory data/global is resolved against conf/ and
// gets a trailing slash, while the absolute /srv/archief/ is kept as written. Database and user
// names are looked up without regard to case, and BlockedAddresses is a comma-separated list of
// masks that may have spaces after the commas.
TEST(ServerConfig, ReadsEveryEntryAndTakesRelativeDirectoriesFromTheFile) {
    ScratchDir dir;
    const std::string file = dir.Write("conf/server.ini",
                                       "[Server]\n"
                                       "Address=127.0.0.1\nPort=12345\nEncryptionRequired=1\n"
                                       "EncryptionPassword=geheim\nCompressionAllowed=0\nMaxConnections=7\n"
                                       "MaxConnectionsPerUser=2\nBlockedAddresses=10.0.0.*, 192.168.1.?\n"
                                       "AcceptLogins=0\nSessionKeepSeconds=30\n"
                                       "[Databases]\nGLOBAL=data/global\nArchief=/srv/archief/\n"
                                       "[Users]\nAdmin=Secret\n");
    const ServerConfig c = LoadServerConfig(file);
    EXPECT_EQ(c.Address, "127.0.0.1");
    EXPECT_EQ(c.Port, 12345);
    EXPECT_TRUE(c.EncryptionRequired);
    EXPECT_EQ(c.EncryptionPassword, "geheim");
    EXPECT_FALSE(c.CompressionAllowed);
    EXPECT_EQ(c.MaxConnections, 7);
    EXPECT_EQ(c.MaxConnectionsPerUser, 2);
    EXPECT_FALSE(c.AcceptLogins);
    EXPECT_EQ(c.SessionKeepSeconds, 30);
    EXPECT_EQ(c.DatabaseDirectory("global"), dir.Path() + "conf/data/global/");
    // The lookup trims the spaces around " ARCHIEF " and ignores case, so it finds the entry
    // written as Archief.
    EXPECT_EQ(c.DatabaseDirectory(" ARCHIEF "), "/srv/archief/");
    EXPECT_EQ(c.DatabaseDirectory("other"), std::nullopt);
    // The user name matches regardless of case, so ADMIN finds the entry written as Admin.
    EXPECT_TRUE(c.CheckLogin("ADMIN", "Secret"));
    EXPECT_FALSE(c.CheckLogin("admin", "secret"));  // passwords keep their case
    EXPECT_FALSE(c.CheckLogin("nobody", ""));
    // "10.0.0.*" covers the .17 host. "?" stands for exactly one character, so "192.168.1.?"
    // matches .5 but not .50.
    EXPECT_TRUE(c.AddressBlocked("10.0.0.17"));
    EXPECT_TRUE(c.AddressBlocked("192.168.1.5"));
    EXPECT_FALSE(c.AddressBlocked("192.168.1.50"));
    EXPECT_FALSE(c.AddressBlocked("127.0.0.1"));
}

TEST(ServerConfig, DefaultsForAnAlmostEmptyFile) {
    ScratchDir dir;
    const ServerConfig c = LoadServerConfig(dir.Write("s.ini", "[Server]\n"));
    // With only the section header present, Address stays empty while the other entries take
    // non-trivial defaults.
    EXPECT_EQ(c.Address, "");
    EXPECT_EQ(c.Port, 12005);
    EXPECT_FALSE(c.EncryptionRequired);
    EXPECT_EQ(c.EncryptionPassword, "quillstream");
    EXPECT_TRUE(c.CompressionAllowed);
    EXPECT_TRUE(c.AcceptLogins);
    // A per-user limit of 0 is the default here, whereas MaxConnections=0 is refused by the next
    // test.
    EXPECT_EQ(c.MaxConnectionsPerUser, 0);
    EXPECT_TRUE(c.Databases.empty());
}

// Each case must make LoadServerConfig throw EServerConfig, and the message must contain the
// offending key or database name. The refused values are a port above 65535, a port with
// non-digits, zero connections, a non-0/1 boolean, an empty quoted password, database names that
// look like paths, and an empty directory.
TEST(ServerConfig, BadEntriesAreRefusedWithTheirName) {
    const struct {
        const char* content;
        const char* mentions;
    } cases[] = {
        {"[Server]\nPort=70000\n", "Port"},
        {"[Server]\nPort=12a\n", "Port"},
        {"[Server]\nMaxConnections=0\n", "MaxConnections"},
        {"[Server]\nEncryptionRequired=yes\n", "EncryptionRequired"},
        {"[Server]\nEncryptionPassword=\"\"\n", "EncryptionPassword"},
        {"[Databases]\n../etc=/etc\n", "../etc"},
        {"[Databases]\nC:GLOBAL=/x\n", "C:GLOBAL"},
        {"[Databases]\nGLOBAL=\n", "GLOBAL"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        try {
            LoadServerConfig(dir.Write("s.ini", c.content));
            // This line is reached only when loading did not throw.
            ADD_FAILURE() << "accepted: " << c.content;
        } catch (const EServerConfig& e) {
            EXPECT_NE(e.Message().find(c.mentions), std::string::npos) << e.Message();
        }
    }
    // A file that cannot be read is refused in the same way.
    EXPECT_THROW(LoadServerConfig("/nonexistent/server.ini"), EServerConfig);
}

// The options may come in any order, and --port 0 is accepted. The calls that must throw are: no
// arguments, no --config, --config with no value, a negative port, and an unknown option.
TEST(ServerConfig, CommandLineOverridesAndRefusals) {
    const CommandLine line = ParseCommandLine({"--port", "0", "--config", "a.ini", "--address", "::1"});
    EXPECT_EQ(line.ConfigFile, "a.ini");
    EXPECT_EQ(line.Port, 0);
    EXPECT_EQ(line.Address, "::1");
    // Port is empty when --port is absent, so the caller can tell an override from no override.
    EXPECT_FALSE(ParseCommandLine({"--config", "a.ini"}).Port.has_value());
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--port", "1"}, {"--config"}, {"--config", "a", "--port", "-1"}, {"--config", "a", "--bogus", "1"}})
        EXPECT_THROW(ParseCommandLine(args), EServerConfig);
}

TEST(ServerConfig, AddressMasks) {
    const struct {
        const char* address;
        const char* mask;
        bool matches;
    } cases[] = {
        {"10.1.2.3", "10.*", true},       {"110.1.2.3", "10.*", false},  {"10.1.2.3", "*", true},
        {"10.1.2.3", "10.1.2.?", true},    {"10.1.2.33", "10.1.2.?", false}, {"fe80::1", "FE80::*", true},
        {"10.1.2.3", "10.1.2.3", true},    {"10.1.2.3", "10.1.2.3*", true},  {"", "*", true},
        {"1.2.3.4", "**.**.**.4", true},   {"1.2.3.4", "?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesAddressMask(c.address, c.mask), c.matches) << c.address << " ~ " << c.mask;
}

// Refused names are empty, blank, "." or "..", or contain a slash, a backslash or a colon. A
// space, an inner dot, and ".." followed by other characters are all accepted.
TEST(ServerConfig, DatabaseNamesAreNeverPaths) {
    for (const char* bad : {"", " ", ".", "..", "../GLOBAL", "a/b", "a\\b", "C:", "C:GLOBAL", "/etc"})
        EXPECT_FALSE(IsPlainDatabaseName(bad)) << bad;
    for (const char* good : {"GLOBAL", "Archief 2024", "a.b", "..x"}) EXPECT_TRUE(IsPlainDatabaseName(good)) << good;
}

}  // namespace
}  // namespace tabula_server
