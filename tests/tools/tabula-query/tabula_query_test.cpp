// The tabula-query program: column names and rows, tab-separated, null as
// empty, UTF-8 at the command line; failures print the message and exit 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/engine/data_directory.h"
#include "db/engine/storage_session.h"
#include "server_process.h"

namespace {

// A malformed command line prints this text on standard error and exits with code 2, as the cases
// below check.
const std::string kUsage =
    "usage: tabula-query DIR SQL [--password P]...\n"
    "       tabula-query --server HOST[:PORT] [--user U --password P] [--encrypt [--encryption-password P]]\n"
    "                    [--compress N] DATABASE SQL\n";

// The exit code and the captured standard output and error of one run.
struct Outcome {
    int code = 0;
    std::string out, err;
};

class TabulaQuery : public ::testing::Test {
protected:
    // The folder name joins gtest's random seed and this fixture's address. Any old folder of that
    // name is removed first, and the database lives in its db subfolder.
    TabulaQuery() {
        dir_ = std::filesystem::temp_directory_path() /
               ("tabula_query_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "db");
    }
    // Removal errors are collected in ec, so the destructor does not throw.
    ~TabulaQuery() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Single quotes keep blanks and 8-bit text inside one shell word.
    static std::string Quoted(const std::string& s) { return "'" + s + "'"; }
    std::string Db() const { return (dir_ / "db").string(); }

    // Runs a built tool from VESTARO_BINARY_DIR/bin through the shell, with each argument quoted
    // and standard output and error sent to out.txt and err.txt. Both files are then read back
    // into the Outcome.
    Outcome Program(const std::string& tool, const std::vector<std::string>& args) const {
        std::string command = Quoted(std::string(VESTARO_BINARY_DIR) + "/bin/" + tool);
        for (const std::string& a : args) command += " " + Quoted(a);
        // Every run overwrites the same two files, so only the latest run is read.
        const std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
        // Run from the scratch folder: nothing may be written there.
        command = "cd " + Quoted(dir_.string()) + " && " + command + " > " + Quoted(out) + " 2> " + Quoted(err);
        Outcome r;
        const int status = std::system(command.c_str());
        // WEXITSTATUS takes the shell's exit code, which is the tool's own code when the tool ran.
        r.code = WEXITSTATUS(status);
        std::ifstream o(out), e(err);
        std::stringstream so, se;
        so << o.rdbuf();
        se << e.rdbuf();
        r.out = so.str();
        r.err = se.str();
        return r;
    }

    std::filesystem::path dir_;
};

TEST_F(TabulaQuery, PrintsColumnsAndRows) {
    // Each field is given as NAME:Type, with a size for strings.
    ASSERT_EQ(Program("tabula-table", {"create", Db(), "WINKEL", "--field", "KLANTNUMMER:String:20", "--field",
                                       "BTWNUMMER:String:20", "--field", "SINDS:Date", "--field", "ACTIEF:Boolean"})
                  .code,
              0);
    // A row is one argument with its fields separated by '|'. The empty part in the next row
    // prints as an empty column.
    ASSERT_EQ(Program("tabula-table", {"insert", Db(), "WINKEL", "K1001|NL001B01|2024-03-01|True"}).code, 0);
    ASSERT_EQ(Program("tabula-table", {"insert", Db(), "WINKEL", "Café||2020-01-31|False"}).code, 0);

    // The alias BTW replaces the column name in the title line.
    const Outcome r = Program("tabula-query", {Db(), "SELECT KLANTNUMMER, BTWNUMMER AS BTW, SINDS, ACTIEF FROM WINKEL"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "KLANTNUMMER\tBTW\tSINDS\tACTIEF\n"
              "K1001\tNL001B01\t2024-03-01\tTrue\n"
              "Café\t\t2020-01-31\tFalse\n");
    // Only the table files and the lock file: the result left nothing behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The scratch folder holds only db and the two capture files, so the tool wrote nothing in its
    // working directory.
    EXPECT_EQ(names, (std::vector<std::string>{"db", "err.txt", "out.txt"}));
}

TEST_F(TabulaQuery, FailuresPrintTheMessage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    // Engine errors exit with 1 and print the engine's message. Too few arguments, or --password
    // without a value, exit with 2 and print the usage.
    const Case cases[] = {
        {{Db(), "SELECT A FROM NIETS"}, 1, "TABULA Engine Error # 11010 Table or backup file 'NIETS' does not exist\n"},
        {{Db(), "SELEKT A"},
         1,
         "TABULA Engine Error # 11949 SQL parsing error - Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, "
         "DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but "
         "instead found SELEKT in SELEKT SQL statement at line 1, column 1\n"},
        {{Db()}, 2, kUsage},
        {{Db(), "SELECT A FROM T", "--password"}, 2, kUsage},
    };
    for (const Case& c : cases) {
        const Outcome r = Program("tabula-query", c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }
}

// Passwords for encrypted tables, any number of them, tried in order.
TEST_F(TabulaQuery, PasswordsOpenEncryptedTables) {
    // The table is created with password sleutel, and the insert needs the same password.
    ASSERT_EQ(Program("tabula-table", {"create", Db(), "GEHEIM", "--field", "NAAM:String:10", "--password", "sleutel"}).code,
              0);
    ASSERT_EQ(Program("tabula-table", {"insert", Db(), "GEHEIM", "Jansen", "--password", "sleutel"}).code, 0);
    const std::string sql = "SELECT NAAM FROM GEHEIM";
    const std::string refused = "TABULA Engine Error # 10498 Insufficient rights to the table 'GEHEIM', a password is required\n";
    // The last case puts a wrong password first and places options before and between the
    // positional arguments. Passwords are tried in order, so the second one opens the table.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    } cases[] = {
        {{Db(), sql}, 1, "", refused},
        {{Db(), sql, "--password", "fout"}, 1, "", refused},
        {{Db(), sql, "--password", "sleutel"}, 0, "NAAM\nJansen\n", ""},
        {{"--password", "fout", Db(), "--password", "sleutel", sql}, 0, "NAAM\nJansen\n", ""},
    };
    for (const auto& c : cases) {
        const Outcome r = Program("tabula-query", c.args);
        // The argument count tells the cases apart in a failure message.
        EXPECT_EQ(r.code, c.code) << c.args.size();
        EXPECT_EQ(r.out, c.out) << c.args.size();
        EXPECT_EQ(r.err, c.err) << c.args.size();
    }
}

// Peak resident memory of a program run to its end, in KiB, its output
// thrown away.
long PeakKiB(const std::vector<std::string>& args) {
    // The child discards standard output and runs the program with execv, without a PATH search,
    // so args[0] must be a full path. A failed exec exits 127.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // Returns -1 if the fork or the wait failed, or the program did not exit normally with 0.
    // Otherwise returns the child's ru_maxrss, which Linux gives in KiB.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// Rows are written as they are read: a query whose text is three times the
// size of its rows (each character becomes three UTF-8 bytes) needs little
// more memory than the rows the query component holds.
TEST_F(TabulaQuery, OutputIsNotHeldWhole) {
    constexpr int kRows = 20000;
    {
        // The table is filled directly through the engine. The block closes the session before the
        // tool runs.
        db::TStorageSession session(db::EngineSettings{}, db::SessionSettings{});
        db::TDataDirectory& d = session.OpenDirectory("", Db());
        std::vector<db::TFieldDefinition> fields(2);
        fields[0].SetName("N");
        fields[0].SetType(db::kTypeInteger);
        fields[1].SetName("TEKST");
        fields[1].SetType(db::kTypeString);
        fields[1].SetDeclaredSize(250);
        d.CreateTable("T", fields, {});
        db::TDataTable& t = d.OpenTable("T", true);
        // Each row holds N as the four bytes of i in host order, and 250 bytes of 0x80.
        for (std::int32_t i = 1; i <= kRows; ++i)
            t.InsertRecord({std::string(reinterpret_cast<const char*>(&i), 4), std::string(250, '\x80')});
        d.CloseTable(t);
    }
    const std::string tool = std::string(VESTARO_BINARY_DIR) + "/bin/tabula-query";
    // Both queries read the same rows, so the difference in peak memory is what the text column
    // costs.
    const long numbersOnly = PeakKiB({tool, Db(), "SELECT N FROM T"});
    const long withText = PeakKiB({tool, Db(), "SELECT N, TEKST FROM T"});
    ASSERT_GT(numbersOnly, 0);
    ASSERT_GT(withText, 0);
    const long textKiB = kRows * 750L / 1024;  // about 14.6 MiB of text
    const long rowsKiB = kRows * 252L / 1024;  // the text's slots in the rows held
    // With 20000 rows, rowsKiB is 4921 and textKiB is 14648. The bound is 4921*2 + 14648/4 = 9842
    // + 3662 = 13504 KiB, less than holding the whole output would take.
    EXPECT_LT(withText - numbersOnly, rowsKiB * 2 + textKiB / 4)
        << "numbers only " << numbersOnly << " KiB, with text " << withText << " KiB";
}

// ---------------------------------------------------------------------------
// Through tabula-server

class TabulaQueryServer : public TabulaQuery {
protected:
    TabulaQueryServer() {
        // Every test in this fixture starts with a two-row WINKEL table in the local database.
        Make({"create", Db(), "WINKEL", "--field", "KLANTNUMMER:String:20", "--field", "BTWNUMMER:String:20",
              "--field", "SINDS:Date"});
        Make({"insert", Db(), "WINKEL", "K1001|NL001B01|2024-03-01"});
        Make({"insert", Db(), "WINKEL", "Café||2020-01-31"});
    }
    // A failed ASSERT_EQ ends only this void helper, and the test continues.
    void Make(const std::vector<std::string>& args) const { ASSERT_EQ(Program("tabula-table", args).code, 0); }
    std::string Sections() const {
        // The server's configuration: user beheer with its password, and database GLOBAL pointing
        // at the scratch database.
        return "[Users]\nbeheer=geheim wachtwoord\n[Databases]\nGLOBAL=" + Db() + "\n";
    }
    // Builds the server form of the command line: address with the server's port, user and
    // password, then the options, the database name and the SQL.
    std::vector<std::string> Remote(const ServerProcess& server, std::vector<std::string> options,
                                    const std::string& database, const std::string& sql) const {
        std::vector<std::string> args = {"--server", "127.0.0.1:" + std::to_string(server.Port()), "--user", "beheer",
                                         "--password", "geheim wachtwoord"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(database);
        args.push_back(sql);
        return args;
    }
};

// The same text as the local form, in every mode of the connection.
TEST_F(TabulaQueryServer, PrintsWhatTheLocalFormPrints) {
    const std::string sql = "SELECT KLANTNUMMER, BTWNUMMER AS BTW, SINDS FROM WINKEL";
    const Outcome local = Program("tabula-query", {Db(), sql});
    // The local output is the reference every server mode must reproduce.
    ASSERT_EQ(local.code, 0) << local.err;
    ASSERT_EQ(local.out, "KLANTNUMMER\tBTW\tSINDS\nK1001\tNL001B01\t2024-03-01\nCafé\t\t2020-01-31\n");
    // Each mode pairs the server's extra configuration lines with the client options that connect:
    // compression levels 1 and 9, required encryption, and encryption with its own password plus
    // compression 6.
    const struct {
        const char* serverLines;
        std::vector<std::string> options;
    } modes[] = {
        {"", {}},
        {"", {"--compress", "1"}},
        {"", {"--compress", "9"}},
        {"EncryptionRequired=1", {"--encrypt"}},
        {"EncryptionPassword=ander geheim", {"--encrypt", "--encryption-password", "ander geheim", "--compress", "6"}},
    };
    for (const auto& mode : modes) {
        // A fresh server starts for each mode with that mode's lines.
        ServerProcess server(mode.serverLines, Sections());
        ASSERT_TRUE(server.Running()) << server.Log();
        // The database is asked for as global while the configuration names it GLOBAL, so this
        // case must still succeed.
        const Outcome r = Program("tabula-query", Remote(server, mode.options, "global", sql));
        EXPECT_EQ(r.code, 0) << mode.serverLines << " " << r.err;
        EXPECT_EQ(r.out, local.out) << mode.serverLines;
        // The server must log the logout, so the tool ends its session before it exits.
        EXPECT_TRUE(server.WaitForLog("logged out")) << server.Log();
    }
}

TEST_F(TabulaQueryServer, FailuresPrintTheEngineMessage) {
    ServerProcess server("", Sections());
    ASSERT_TRUE(server.Running()) << server.Log();
    const std::string at = "127.0.0.1";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {Remote(server, {}, "ELDERS", "SELECT A FROM T"),
         "TABULA Engine Error # 11294 The database 'ELDERS' does not exist on the database server at '" + at + "'\n"},
        {Remote(server, {}, "GLOBAL", "SELECT A FROM NIETS"),
         Program("tabula-query", {Db(), "SELECT A FROM NIETS"}).err},
        {Remote(server, {}, "GLOBAL", "SELECT KLANTNUMMER,\n  FROM WINKEL"),
         Program("tabula-query", {Db(), "SELECT KLANTNUMMER,\n  FROM WINKEL"}).err},
        {{"--server", "127.0.0.1:" + std::to_string(server.Port()), "--user", "beheer", "--password", "fout", "GLOBAL",
          "SELECT A FROM T"},
         "TABULA Engine Error # 11287 "},
    };
    for (const auto& c : cases) {
        const Outcome r = Program("tabula-query", c.args);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.out, "");
        // Only the expected text's length is compared, so a longer message still matches its
        // prefix.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
    // The SQL error carries its line and column through the server.
    EXPECT_NE(cases[2].err.find("line 2, column 3"), std::string::npos) << cases[2].err;
}

TEST_F(TabulaQueryServer, AServerThatIsNotThereFailsWithoutHanging) {
    ServerProcess server("", Sections());
    ASSERT_TRUE(server.Running()) << server.Log();
    const auto args = Remote(server, {}, "GLOBAL", "SELECT KLANTNUMMER FROM WINKEL");
    // The server is stopped first, so the port is no longer served. The tool must fail with error
    // 11280 and exit 1.
    ASSERT_EQ(server.Stop(), 0);
    const Outcome r = Program("tabula-query", args);
    EXPECT_EQ(r.code, 1);
    // rfind at position 0 tests that the message begins with this text.
    EXPECT_EQ(r.err.rfind("TABULA Engine Error # 11280 ", 0), 0u) << r.err;
}

TEST_F(TabulaQueryServer, MalformedServerOptionsShowTheUsage) {
    const std::string sql = "SELECT A FROM T";
    // Each case breaks one rule of the server form: an option without --server, an encryption
    // password without --encrypt, compression 10 or -1, a port that is 0, 65536 or empty, a
    // missing host, an unclosed bracket, a repeated option, or too few positional arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"--user", "u", Db(), sql},                                      // a server option without --server
        {"--encrypt", Db(), sql},
        {"--compress", "1", Db(), sql},
        {"--server", "h", "--encryption-password", "p", "DB", sql},      // without --encrypt
        {"--server", "h", "--compress", "10", "DB", sql},
        {"--server", "h", "--compress", "-1", "DB", sql},
        {"--server", "h:0", "DB", sql},
        {"--server", "h:65536", "DB", sql},
        {"--server", "h:", "DB", sql},
        {"--server", ":12005", "DB", sql},
        {"--server", "[::1", "DB", sql},
        {"--server", "h", "--password", "a", "--password", "b", "DB", sql},
        {"--server", "h", "--server", "i", "DB", sql},
        {"--server", "h", "DB"},
        {"--server"},
    };
    for (const auto& args : cases) {
        const Outcome r = Program("tabula-query", args);
        // args[1] in the failure message identifies the case.
        EXPECT_EQ(r.code, 2) << args[1];
        EXPECT_EQ(r.err, kUsage);
    }
}

}  // namespace
