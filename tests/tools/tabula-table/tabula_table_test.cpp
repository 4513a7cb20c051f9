// The table utility: create, insert, dump, delete and verify, and its errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "table_command.h"

namespace {

// Exit code plus everything the command wrote to its output and error streams during one run.
struct Result {
    int code;
    std::string out, err;
};

// Runs the command in-process with string streams in place of the console, so a test can compare
// exact output and error text.
Result Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = tabula_table::RunTableCommand(args, out, err);
    return {code, out.str(), err.str()};
}

class TabulaTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture object's address makes the directory name differ between fixtures alive at
        // the same time; remove_all first clears anything left under the same name by an earlier
        // run.
        dir_ = std::filesystem::temp_directory_path() /
               ("tabula_table_test_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Dir() const { return dir_.string(); }
    std::filesystem::path dir_;
};

// Five fields, the last an AutoInc: NR is left empty in every insert, yet the dump shows 1 and 3,
// so deleting record 2 does not renumber record 3.
TEST_F(TabulaTable, CreateInsertDeleteDump) {
    ASSERT_EQ(Tool({"create", Dir(), "WINKEL", "--field", "KLANTNUMMER:String:20", "--field", "BTWNUMMER:String:20",
                   "--field", "SINDS:Date", "--field", "SALDO:BCD:0:2", "--field", "NR:AutoInc"})
                  .code,
              0);
    EXPECT_EQ(Tool({"insert", Dir(), "WINKEL", "100234|NL001234567B01|2001-09-11|-12.5|"}).code, 0);
    // Missing trailing values and empty ones between separators both store empty fields, as the
    // dumped second surviving row ("300" then four tabs) shows for record 3.
    EXPECT_EQ(Tool({"insert", Dir(), "WINKEL", "200||2024-02-29"}).code, 0);
    EXPECT_EQ(Tool({"insert", Dir(), "WINKEL", "300"}).code, 0);
    EXPECT_EQ(Tool({"delete", Dir(), "WINKEL", "2"}).code, 0);
    // Dump accepts the data file's name in lower case as well as the table name that verify takes
    // below.
    const Result dump = Tool({"dump", Dir(), "winkel.dat"});
    EXPECT_EQ(dump.code, 0);
    EXPECT_EQ(dump.out, "100234\tNL001234567B01\t2001-09-11\t-12.5\t1\n300\t\t\t\t3\n");
    // A consistent table makes verify print nothing at all.
    EXPECT_EQ(Tool({"verify", Dir(), "WINKEL"}).out, "");
}

TEST_F(TabulaTable, ErrorsPrintTheEngineMessageAndExitOne) {
    Result r = Tool({"dump", Dir(), "NERGENS"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "TABULA Engine Error # 11010 Table or backup file 'NERGENS' does not exist\n");
    // A password given at creation is required afterwards; the insert below passes it, the dump
    // after it does not.
    ASSERT_EQ(Tool({"create", Dir(), "T", "--field", "N:Integer", "--password", "geheim"}).code, 0);
    r = Tool({"insert", Dir(), "T", "abc", "--password", "geheim"});
    EXPECT_EQ(r.code, 1);
    // A value the field cannot hold is reported without the engine-error prefix, still with exit
    // 1.
    EXPECT_EQ(r.err, "Invalid value 'abc' for the field 'N'\n");
    r = Tool({"dump", Dir(), "T"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "TABULA Engine Error # 10498 Insufficient rights to the table 'T', a password is required\n");
    r = Tool({"create", Dir(), "T", "--field", "N:Integer"});
    EXPECT_EQ(r.err, "TABULA Engine Error # 13060 The table 'T' already exists\n");
    // An unknown field type is a usage error, exit 2, unlike engine failures, which exit 1.
    EXPECT_EQ(Tool({"create", Dir(), "U", "--field", "N:Nothing"}).code, 2);
    // A directory that is not there: the table cannot exist, nothing is created.
    r = Tool({"create", Dir() + "/nergens/dieper", "T", "--field", "N:Integer"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "TABULA Engine Error # 11010 Table or backup file 'T' does not exist\n");
    // Create does not make missing parent directories.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nergens"));
}

TEST_F(TabulaTable, ProgramTakesAndPrintsUtf8) {
    // VESTARO_BINARY_DIR must be defined by the build, because this test runs the installed
    // program through a shell rather than in-process.
    const std::string tool = std::string(VESTARO_BINARY_DIR) + "/bin/tabula-table";
    const std::string out = (dir_ / "out.txt").string();
    // Each step runs only if the one before it succeeded, and every path is single-quoted for the
    // shell; the dump goes to a file read back below.
    const std::string commands = "'" + tool + "' create '" + Dir() + "' T --field NAAM:String:10 && '" + tool +
                                 "' insert '" + Dir() + "' T 'Café' && '" + tool + "' dump '" + Dir() + "' T > '" +
                                 out + "'";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Café");
    // Stored as one Windows-1252 byte.
    std::ifstream data(dir_ / "T.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(data)), {});
    EXPECT_NE(bytes.find("Caf\xE9"), std::string::npos);
}

}  // namespace
