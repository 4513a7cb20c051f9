// Running SELECT statements on table files: binding, canned and live
// results, progress, plan, and the errors with their positions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/engine/data_directory.h"
#include "db/engine/field_text.h"
#include "db/engine/sql_query.h"
#include "db/engine/storage_session.h"
#include "db/engine/table_name_check.h"
#include "storage_test_support.h"

namespace {

using storage_test::Field;
using storage_test::ScratchDir;

// A query result read out fully as text, so it outlives the statement and cursor that produced it.
struct Result {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;  // "<null>" for null
    std::vector<std::uint8_t> types;
    std::int64_t rowsAffected = 0;
    bool live = false;
    std::string plan;
};

class SqlQueryTest : public ::testing::Test {
protected:
    // Each test gets a fresh scratch directory holding WINKEL with rows K1 to K5, where AANTAL
    // equals the row number and row 3 has a null BTWNUMMER. Records 2 and 4 are then deleted,
    // leaving K1, K3 and K5, and an empty table LEEG is created.
    SqlQueryTest() : session_(db::EngineSettings{}, db::SessionSettings{}) {
        db::TDataDirectory& d = Directory();
        d.CreateTable("WINKEL",
                      {Field("KLANTNUMMER", db::kTypeString, 0, 20), Field("BTWNUMMER", db::kTypeString, 0, 20),
                       Field("AANTAL", db::kTypeInteger)},
                      {});
        // true opens the table exclusively, the same kind of open used after each failure to check
        // that nothing else holds the table.
        db::TDataTable& t = d.OpenTable("WINKEL", true);
        for (int i = 1; i <= 5; ++i)
            t.InsertRecord({"K" + std::to_string(i), i == 3 ? std::nullopt : std::optional<std::string>("NL" + std::to_string(i)),
                            std::string(reinterpret_cast<const char*>(&i), 4)});
        // Records are deleted by record number. The remaining records keep the numbers 1, 3 and 5,
        // as the RecordID column shows.
        t.DeleteRecord(2);
        t.DeleteRecord(4);
        d.CloseTable(t);
        d.CreateTable("LEEG", {Field("KLANTNUMMER", db::kTypeString, 0, 20)}, {});
    }

    // Asks the session for the directory under the alias GLOBAL at the scratch path, the alias and
    // path that Run's statements use.
    db::TDataDirectory& Directory() { return session_.OpenDirectory("GLOBAL", dir_.Path()); }

    // Each call prepares and executes a fresh statement and reads its cursor to the end before the
    // statement goes out of scope. A GetNextRecord result of 0 means a record was read, and null
    // fields become "<null>".
    Result Run(const std::string& sql, db::QueryExecuteOptions options = {}) {
        db::TQueryStatement statement(session_, "GLOBAL", dir_.Path());
        statement.Prepare(sql);
        db::QueryExecuteResult r = statement.Execute(options);
        Result out;
        out.rowsAffected = r.RowsAffected;
        out.live = r.Live;
        out.plan = r.Plan;
        for (const db::TFieldDefinition& f : r.Cursor->Fields()) {
            out.names.push_back(f.Name());
            out.types.push_back(f.Type());
        }
        r.Cursor->SetToBegin();
        while (r.Cursor->GetNextRecord() == 0) {
            std::vector<std::string> row;
            for (const db::TFieldDefinition& f : r.Cursor->Fields()) {
                const std::optional<std::string> v = db::GetField(f, r.Cursor->Record());
                row.push_back(v ? db::FieldValueToText(f, *v) : "<null>");
            }
            out.rows.push_back(row);
        }
        return out;
    }

    ScratchDir dir_;
    db::TStorageSession session_;
};

using Rows = std::vector<std::vector<std::string>>;

// Case, spacing, a trailing semicolon and comment, qualified columns, an outer parenthesis, ALL,
// AS and bare aliases, a bracketed name with .dat and a quoted name all give the same three
// records in physical order. Column names keep the spelling as written, or take the alias. Without
// RequestLive the result is canned.
TEST_F(SqlQueryTest, TheWizardsQueryWrittenInAnyWayGivesTheLiveRecordsInPhysicalOrder) {
    const Rows expected = {{"K1", "NL1"}, {"K3", "<null>"}, {"K5", "NL5"}};
    struct Case {
        const char* sql;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL", {"KLANTNUMMER", "BTWNUMMER"}},
        {"  select   klantnummer  ,  btwnummer\n  from   winkel  ", {"klantnummer", "btwnummer"}},
        {"SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL; -- the customer\n", {"KLANTNUMMER", "BTWNUMMER"}},
        {"SELECT W.KLANTNUMMER, w.BtwNummer FROM WINKEL W", {"KLANTNUMMER", "BtwNummer"}},
        {"(SELECT ALL KLANTNUMMER AS K, BTWNUMMER B FROM [winkel.dat] AS x)", {"K", "B"}},
        {"SELECT KLANTNUMMER, BTWNUMMER FROM \"WINKEL\" /* shared */", {"KLANTNUMMER", "BTWNUMMER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const Result r = Run(c.sql);
        EXPECT_EQ(r.names, c.names);
        EXPECT_EQ(r.rows, expected);
        EXPECT_EQ(r.rowsAffected, 3);
        EXPECT_FALSE(r.live);
    }
}

// An empty table still yields its column list, with zero rows.
TEST_F(SqlQueryTest, AnEmptyTableGivesNoRowsAndNoError) {
    const Result r = Run("SELECT KLANTNUMMER FROM LEEG");
    EXPECT_EQ(r.names, std::vector<std::string>{"KLANTNUMMER"});
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.rowsAffected, 0);
}

// RecordID is an integer holding the record number, so the deletions leave 1, 3 and 5. recordhash
// is a bytes column printed as hex characters, different for each record. Literals are named by
// their text and typed integer, float or string, and the string literal's value has no quotes.
TEST_F(SqlQueryTest, ColumnsTakeOverTheirSourcesTypesIncludingThePseudoFields) {
    const Result r = Run("SELECT RecordID, aantal, recordhash, 'vast', 7, 2.5 FROM WINKEL");
    EXPECT_EQ(r.names, (std::vector<std::string>{"RecordID", "aantal", "recordhash", "'vast'", "7", "2.5"}));
    EXPECT_EQ(r.types, (std::vector<std::uint8_t>{db::kTypeInteger, db::kTypeInteger, db::kTypeBytes,
                                                  db::kTypeString, db::kTypeInteger, db::kTypeFloat}));
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][0], "1");
    EXPECT_EQ(r.rows[1][0], "3");
    EXPECT_EQ(r.rows[2][0], "5");
    EXPECT_EQ(r.rows[1][1], "3");
    EXPECT_EQ(r.rows[0][2].size(), 32u);  // the record's MD5 in hexadecimal
    EXPECT_NE(r.rows[0][2], r.rows[1][2]);
    EXPECT_EQ((std::vector<std::string>{r.rows[2][3], r.rows[2][4], r.rows[2][5]}),
              (std::vector<std::string>{"vast", "7", "2.5"}));
}

TEST_F(SqlQueryTest, StarDistinctAndSeveralTables) {
    const Result star = Run("SELECT * FROM WINKEL");
    EXPECT_EQ(star.names, (std::vector<std::string>{"KLANTNUMMER", "BTWNUMMER", "AANTAL"}));
    EXPECT_EQ(star.rows, (Rows{{"K1", "NL1", "1"}, {"K3", "<null>", "3"}, {"K5", "NL5", "5"}}));
    // DISTINCT collapses the constant over three rows into one.
    EXPECT_EQ(Run("SELECT DISTINCT 1 FROM WINKEL").rows, (Rows{{"1"}}));
    // Over the 9 pairs, the first table's BTWNUMMER has three values, NL1, null and NL5, so
    // DISTINCT keeps 3, counting null as one value.
    EXPECT_EQ(Run("SELECT DISTINCT BTWNUMMER FROM WINKEL a, WINKEL b").rows.size(), 3u);
    // Without a condition every pair of records, the first table varying slowest.
    const Result pairs = Run("SELECT a.KLANTNUMMER, b.KLANTNUMMER AS K2 FROM WINKEL a, WINKEL b");
    // Nine rows is 3 × 3. Index 1 pairs the first table's first record with the second's second
    // record, and index 3 = 1 × 3 + 0 pairs its second record with the second's first.
    ASSERT_EQ(pairs.rows.size(), 9u);
    EXPECT_EQ(pairs.rows[1], (std::vector<std::string>{"K1", "K3"}));
    EXPECT_EQ(pairs.rows[3], (std::vector<std::string>{"K3", "K1"}));
    // An unqualified name binds in the first table that has it.
    EXPECT_EQ(Run("SELECT KLANTNUMMER FROM LEEG, WINKEL").rows.size(), 0u);
}

// The statement's own directory is another scratch directory under the alias ANDERS, so WINKEL is
// found only through the path in the name. The table name is appended straight onto Path(), which
// ends in a delimiter.
TEST_F(SqlQueryTest, ATableWithAPathPartIsFoundInThatDirectory) {
    ScratchDir other;
    std::string path = dir_.Path();
    for (char& c : path)
        if (c == '/') c = '\\';  // written with the other delimiter: both are accepted
    db::TQueryStatement statement(session_, "ANDERS", other.Path());
    statement.Prepare("SELECT W.KLANTNUMMER FROM \"" + path + "WINKEL\" W");
    db::QueryExecuteResult r = statement.Execute();
    EXPECT_EQ(r.RowsAffected, 3);
    // The quoted path-and-name still takes W as its correlation name.
    EXPECT_EQ(statement.Statement().Tables[0].CorrelationName, "W");
}

// A MaxRowCount of 2 keeps the first two records in physical order, K1 and K3.
TEST_F(SqlQueryTest, MaxRowCountCutsTheCannedResult) {
    db::QueryExecuteOptions options;
    options.MaxRowCount = 2;
    EXPECT_EQ(Run("SELECT KLANTNUMMER FROM WINKEL", options).rows, (Rows{{"K1"}, {"K3"}}));
}

// With RequestLive, a single table and plain columns give a live cursor on WINKEL itself. Columns
// come in the order selected, with B under its alias, and rows in physical order. WantPlan adds a
// plan that says so.
TEST_F(SqlQueryTest, ALiveResultReadsTheSourceTableItself) {
    db::QueryExecuteOptions options;
    options.RequestLive = true;
    options.WantPlan = true;
    const Result r = Run("SELECT BTWNUMMER AS B, KLANTNUMMER FROM WINKEL", options);
    EXPECT_TRUE(r.live);
    EXPECT_EQ(r.names, (std::vector<std::string>{"B", "KLANTNUMMER"}));
    EXPECT_EQ(r.rows, (Rows{{"NL1", "K1"}, {"<null>", "K3"}, {"NL5", "K5"}}));
    EXPECT_NE(r.plan.find("Result set will be live"), std::string::npos);
    EXPECT_NE(r.plan.find("Result set will be in physical record order for the table WINKEL"), std::string::npos);
    // DISTINCT, a literal or a second table make it canned all the same.
    for (const char* sql : {"SELECT DISTINCT KLANTNUMMER FROM WINKEL", "SELECT KLANTNUMMER, 1 FROM WINKEL",
                            "SELECT a.KLANTNUMMER FROM WINKEL a, LEEG b"}) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(Run(sql, options).live);
    }

    // Moving back through a live result finds the records in reverse order.
    db::TQueryStatement statement(session_, "GLOBAL", dir_.Path());
    statement.Prepare("SELECT KLANTNUMMER FROM WINKEL");
    db::QueryExecuteResult live = statement.Execute(options);
    db::TDataCursor& c = *live.Cursor;
    // The empty loop reads forward until GetNextRecord fails, leaving the cursor past the last
    // record.
    while (c.GetNextRecord() == 0) {
    }
    std::string backwards;
    while (c.GetPriorRecord() == 0) backwards += *db::GetField(c.Fields()[0], c.Record()) + ";";
    EXPECT_EQ(backwards.substr(0, 2), "K5");
    EXPECT_EQ(std::count(backwards.begin(), backwards.end(), ';'), 3);
    // After stepping back before the first record, GetNextRecord reads a record again.
    EXPECT_EQ(c.GetNextRecord(), 0);
}

TEST_F(SqlQueryTest, PlanOfACannedResult) {
    db::QueryExecuteOptions options;
    options.WantPlan = true;
    const Result r = Run("SELECT KLANTNUMMER FROM WINKEL W", options);
    const std::string rule(80, '=');
    // rfind at position 0 can match only at the start, so this checks that the plan begins with
    // the rule, the title line and the rule again, each ended by CRLF.
    EXPECT_EQ(r.plan.rfind(rule + "\r\nSQL statement (Executed with 4.26 Build 3)\r\n" + rule + "\r\n", 0), 0u);
    for (const char* line : {"SELECT KLANTNUMMER FROM WINKEL W\r\n", "Tables Involved\r\n---------------\r\n",
                             "WINKEL (W) table opened shared, has 3 rows\r\n",
                             "Result Set Generation\r\n---------------------\r\n", "Result set will be canned\r\n",
                             "Result set will consist of one or more rows\r\n", ">>>>> 3 rows affected in "})
        EXPECT_NE(r.plan.find(line), std::string::npos) << line;
    // Without WantPlan the plan stays empty.
    EXPECT_TRUE(Run("SELECT KLANTNUMMER FROM WINKEL").plan.empty());
}

TEST_F(SqlQueryTest, ProgressRisesByTheStepAndMayCancel) {
    // LEEG is filled with 100 records only in this test, so four steps fall on whole percentages.
    db::TDataTable& t = Directory().OpenTable("LEEG", true);
    for (int i = 0; i < 100; ++i) t.InsertRecord({std::string("K") + std::to_string(i)});
    Directory().CloseTable(t);

    std::vector<int> seen;
    db::QueryExecuteOptions options;
    options.ProgressSteps = 4;
    options.OnProgress = [&](int percent) {
        seen.push_back(percent);
        return true;
    };
    EXPECT_EQ(Run("SELECT KLANTNUMMER FROM LEEG", options).rows.size(), 100u);
    // With four steps, the callback is called once per quarter of the rows: 25, 50, 75 and 100.
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));

    // Returning false cancels the run. At 25 the callback returns true; at 50 it returns false,
    // and the execution stops without completing.
    options.OnProgress = [&](int percent) { return percent < 50; };
    db::TQueryStatement statement(session_, "GLOBAL", dir_.Path());
    statement.Prepare("SELECT KLANTNUMMER FROM LEEG");
    const db::QueryExecuteResult cancelled = statement.Execute(options);
    EXPECT_FALSE(cancelled.Completed);
}

// The engine error of a call: code, context message, line and column.
struct Failure {
    std::uint16_t code = 0;
    std::string message;
    int line = 0, column = 0;
    // The defaulted == compares code, message, line and column together, and operator<< lets the
    // test print both sides on a mismatch.
    bool operator==(const Failure&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Failure& f) {
    return os << f.code << " '" << f.message << "' " << f.line << ":" << f.column;
}

TEST_F(SqlQueryTest, FailuresNameTheFaultAndLeaveNothingOpen) {
    struct Case {
        const char* sql;
        Failure expected;
    };
    const Case cases[] = {
        {"SELECT KLANTNUMMER,\n  BTWNUMER FROM WINKEL",
         {11949, "Expected column name but instead found BTWNUMER in SELECT SQL statement", 2, 3}},
        {"SELECT X.KLANTNUMMER FROM WINKEL W",
         {11949, "Expected column name but instead found KLANTNUMMER in SELECT SQL statement", 1, 8}},
        {"SELECT KLANTNUMMER FROM WINKEL a, LEEG b WHERE 1",
         {11950, "WHERE is not supported in SELECT SQL statement", 0, 0}},
        {"SELECT KLANTNUMMER, BTWNUMMER AS B WINKEL",
         {11949, "Expected FROM but instead found WINKEL in SELECT SQL statement", 1, 36}},
        {"SELECT KLANTNUMMER, BTWNUMMER WINKEL", {11949, "Missing FROM in SELECT SQL statement", 1, 37}},
        {"SELECT KLANTNUMMER FROM WINKEL a, LEEG A",
         {11949, "Duplicate table or table correlation name A", 1, 40}},
        {"SELECT KLANTNUMMER FROM NIETS", {11010, "", 0, 0}},  // the storage error, unchanged
        {"SELECT KLANTNUMMER INTO KOPIE FROM WINKEL", {11950, "INTO is not supported in SELECT SQL statement", 0, 0}},
        {"UPDATE WINKEL SET AANTAL = 1", {11950, "UPDATE SQL statement is not supported", 0, 0}},
        {"DELETE FROM WINKEL", {11950, "DELETE SQL statement is not supported", 0, 0}},
        {"CREATE TABLE X (A INTEGER)", {11950, "CREATE SQL statement is not supported", 0, 0}},
        {"DROP TABLE WINKEL", {11950, "DROP SQL statement is not supported", 0, 0}},
        {"START TRANSACTION", {11950, "START SQL statement is not supported", 0, 0}},
        {"COMMIT", {11950, "COMMIT SQL statement is not supported", 0, 0}},
        {"INSERT INTO WINKEL VALUES ('K9')", {11950, "INSERT SQL statement is not supported", 0, 0}},
        {"ALTER TABLE WINKEL ADD X INTEGER", {11950, "ALTER SQL statement is not supported", 0, 0}},
        {"EMPTY TABLE WINKEL", {11950, "EMPTY SQL statement is not supported", 0, 0}},
        {"OPTIMIZE TABLE WINKEL", {11950, "OPTIMIZE SQL statement is not supported", 0, 0}},
        {"REPAIR TABLE WINKEL", {11950, "REPAIR SQL statement is not supported", 0, 0}},
        {"EXPORT TABLE WINKEL TO 'x'", {11950, "EXPORT SQL statement is not supported", 0, 0}},
        {"CREATE UNIQUE INDEX I ON WINKEL (KLANTNUMMER)", {11950, "CREATE SQL statement is not supported", 0, 0}},
        {"ROLLBACK", {11950, "ROLLBACK SQL statement is not supported", 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Failure got;
        try {
            Run(c.sql);
        } catch (const db::ETabulaEngineError& e) {
            got = {e.EngineErrorCode, e.ContextMessage, e.ContextLine, e.ContextColumn};
            // For 11010 the full message is checked here and the context message cleared, since
            // its case lists an empty one.
            if (e.EngineErrorCode == 11010) {
                EXPECT_EQ(e.Message(), "TABULA Engine Error # 11010 Table or backup file 'NIETS' does not exist");
                got.message.clear();
            }
        }
        EXPECT_EQ(got, c.expected);
        // Nothing of the failed statement holds the table: it opens exclusively.
        db::TDataTable& t = Directory().OpenTable("WINKEL", true);
        Directory().CloseTable(t);
    }
}

// Plain names, including ones with an extension or a space, are tables of the database. Empty or
// blank names, .. anywhere in the name, either path delimiter, a colon and an embedded zero byte
// are not. RequireTableOfDatabase throws 11010 for such a name and nothing for WINKEL.
TEST(TableOfDatabase, PlainNamesOnly) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"WINKEL", true},     {"winkel.dat", true}, {"Klant 2", true},  {"", false},
        {"  ", false},        {"..", false},        {"a..b", false},    {"sub\\WINKEL", false},
        {"sub/WINKEL", false}, {"C:WINKEL", false},  {"WINKEL:x", false}, {std::string("WIN\0KEL", 7), false},
    };
    for (const auto& c : cases) EXPECT_EQ(db::IsTableOfDatabase(c.name), c.plain) << c.name;
    EXPECT_EQ(storage_test::ErrorCodeOf([] { db::RequireTableOfDatabase("..", "/data/"); }), 11010);
    EXPECT_NO_THROW(db::RequireTableOfDatabase("WINKEL", "/data/"));
}

// A name with a zero byte is refused where it is read; a name that is no
// table of the database, or a path to a directory without that table,
// opens nothing and leaves no lock file behind.
TEST_F(SqlQueryTest, NamesThatReachElsewhereOpenNothing) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte inside each string. In both forms the zero byte is at
    // column 29, just after WIN, where the error points.
    for (const std::string& sql : {"SELECT KLANTNUMMER FROM [WIN\0KEL]"s, "SELECT KLANTNUMMER FROM \"WIN\0KEL\""s}) {
        Failure got;
        try {
            Run(sql);
        } catch (const db::ETabulaEngineError& e) {
            got = {e.EngineErrorCode, e.ContextMessage, e.ContextLine, e.ContextColumn};
        }
        EXPECT_EQ(got, (Failure{11949, "Invalid zero character in name in SELECT SQL statement", 1, 29}));
    }
    ScratchDir elsewhere;
    const std::string missing = elsewhere.Path() + "none/";
    // The bracketed .., a path to a directory without WINKEL, and a path into a missing
    // subdirectory each fail with 11010.
    for (const std::string& from : {"[..]"s, "\"" + elsewhere.Path() + "WINKEL\"", "\"" + missing + "WINKEL\""}) {
        SCOPED_TRACE(from);
        EXPECT_EQ(storage_test::ErrorCodeOf([&] { Run("SELECT KLANTNUMMER FROM " + from); }), 11010);
    }
    // The other scratch directory is still empty, so none of those attempts created a file there.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

}  // namespace

namespace {

// A parameter value as a client hands it over: its definition and, unless
// null, the data bytes at the field's physical width.
db::QueryParam Param(const std::string& name, std::uint8_t type, int size, std::optional<std::string> text,
                     std::uint8_t subtype = 0) {
    // The definition's width is computed first. Text becomes data padded with zero bytes to that
    // width, and nullopt leaves Data empty as a null value.
    db::QueryParam p;
    p.Definition = Field(name, type, subtype, size);
    p.Definition.ComputePhysicalWidth();
    if (text) {
        p.Data = db::FieldValueFromText(p.Definition, *text);
        p.Data->resize(static_cast<std::size_t>(p.Definition.PhysicalWidth()), '\0');
    }
    return p;
}

TEST_F(SqlQueryTest, ParametersTakeTheirValuesByNameOrNumber) {
    db::QueryExecuteOptions options;
    options.RequestLive = true;  // a parameter column makes the result canned
    // The four values are a 6-character string, the integer 42, an empty string and a null date.
    options.Params = {Param("Label", db::kTypeString, 6, "klant"), Param("N", db::kTypeInteger, 0, "42"),
                      Param("Leeg", db::kTypeString, 3, ""), Param("Niets", db::kTypeDate, 0, std::nullopt)};
    // :label matches Label regardless of case, and #2 takes the second value by position. The
    // empty string reads back as null, like the null date. Column names are the references as
    // written unless aliased.
    const Result r = Run("SELECT KLANTNUMMER, :label, #2 AS N, :Leeg, :NIETS FROM WINKEL", options);
    EXPECT_FALSE(r.live);
    EXPECT_EQ(r.names, (std::vector<std::string>{"KLANTNUMMER", ":label", "N", ":Leeg", ":NIETS"}));
    EXPECT_EQ(r.types, (std::vector<std::uint8_t>{db::kTypeString, db::kTypeString, db::kTypeInteger,
                                                  db::kTypeString, db::kTypeDate}));
    EXPECT_EQ(r.rows, (Rows{{"K1", "klant", "42", "<null>", "<null>"},
                            {"K3", "klant", "42", "<null>", "<null>"},
                            {"K5", "klant", "42", "<null>", "<null>"}}));

    // Prepared without values: the parameters are counted, not yet needed.
    db::TQueryStatement statement(session_, "GLOBAL", dir_.Path());
    // Prepare counts the parameters before any values are given: the three references here count
    // as 2.
    statement.Prepare("SELECT :A, #1, :a FROM WINKEL");
    EXPECT_EQ(statement.ParameterCount(), 2u);
}

TEST_F(SqlQueryTest, ParameterValuesAreCheckedBeforeUse) {
    // Each broken parameter differs in one way: a blob type, 2 data bytes for a 4-byte integer, a
    // declared size raised to 600 after the width was computed for 1, or an unknown type.
    db::QueryParam blob = Param("P", db::kTypeBlob, 0, std::nullopt);
    db::QueryParam shortData = Param("P", db::kTypeInteger, 0, "1");
    shortData.Data->resize(2);
    db::QueryParam tooLong = Param("P", db::kTypeString, 1, "x");
    tooLong.Definition.SetDeclaredSize(600);
    db::QueryParam untyped = Param("P", db::kTypeUnknown, 0, std::nullopt);
    struct Case {
        const char* sql;
        db::QueryParams params;
        const char* message;
    };
    // With one value given, #2 finds none and neither does #0, since positions count from 1, as #2
    // taking the second value above shows. An unknown name also gives no value. Unsupported types
    // and sizes, and short data, get their own messages, all under 11950.
    const Case cases[] = {
        {"SELECT :P FROM WINKEL", {}, "No value for parameter P"},
        {"SELECT :P FROM WINKEL", {Param("Q", db::kTypeInteger, 0, "1")}, "No value for parameter P"},
        {"SELECT #2 FROM WINKEL", {Param("Q", db::kTypeInteger, 0, "1")}, "No value for parameter #2"},
        {"SELECT #0 FROM WINKEL", {Param("Q", db::kTypeInteger, 0, "1")}, "No value for parameter #0"},
        {"SELECT :P FROM WINKEL", {blob}, "Parameter P of this type is not supported in SELECT SQL statement"},
        {"SELECT :P FROM WINKEL", {tooLong}, "Parameter P of this type is not supported in SELECT SQL statement"},
        {"SELECT :P FROM WINKEL", {untyped}, "Parameter P of this type is not supported in SELECT SQL statement"},
        {"SELECT :P FROM WINKEL", {shortData}, "Invalid value for parameter P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        db::QueryExecuteOptions options;
        options.Params = c.params;
        try {
            Run(c.sql, options);
            ADD_FAILURE() << "no error";
        } catch (const db::ETabulaEngineError& e) {
            // Message() puts the engine error code and the SQL execution error text in front of
            // the specific message.
            EXPECT_EQ(e.Message(), std::string("TABULA Engine Error # 11950 SQL execution error - ") + c.message);
        }
        db::TDataTable& t = Directory().OpenTable("WINKEL", true);  // nothing left open
        Directory().CloseTable(t);
    }
}

TEST_F(SqlQueryTest, APathPartMemoryNamesTheInMemoryDatabase) {
    // In-memory tables stay for the whole process, so the name takes part of this fixture's
    // address to keep it apart from other instances.
    const std::string table = "SQLMEM" + std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000);
    db::TDataDirectory& memory = session_.OpenDirectory("Memory", "");
    memory.CreateTable(table, {Field("NAAM", db::kTypeString, 0, 10)}, {});
    db::TDataTable& t = memory.OpenTable(table, true);
    t.InsertRecord({std::string("geheugen")});
    memory.CloseTable(t);

    // A path part of memory or Memory, with either delimiter, names the in-memory database.
    EXPECT_EQ(Run("SELECT NAAM FROM memory\\" + table).rows, (Rows{{"geheugen"}}));
    EXPECT_EQ(Run("SELECT NAAM FROM Memory/" + table).rows.size(), 1u);
    // Not a table of the disk database of the same name.
    EXPECT_EQ(storage_test::ErrorCodeOf([&] { Run("SELECT NAAM FROM " + table); }), 11010);
    // Deleting the table keeps it out of the process-wide database after this test.
    memory.DeleteTable(table);
}

}  // namespace
