/*
 * Tests the SQL parser and its tokenizer. ParseStatement turns statement text into a
 * ParsedStatement that holds the kind, select columns, tables, parameters and the end position,
 * and it raises ETabulaEngineError on bad text. ParseFailure catches that error so error cases can
 * be listed in a table. Statements other than SELECT are only checked for kind, name and text. A
 * second parse can resume at the end offset, line and column returned by the first. ParameterNames
 * is tested on its own as a scanner over raw text.
 */
#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/text.h"
#include "db/engine/engine_error.h"
#include "db/engine/sql_statement.h"

using namespace db;
using namespace db::sql;

namespace {

// The message, code and position of the engine error that parsing raises.
struct Failure { std::uint16_t code = 0; std::string message; int line = 0, column = 0; };

// Returns a zeroed Failure when parsing succeeds, so a case that wrongly parses shows up as code 0
// instead of escaping the test.
Failure ParseFailure(const std::string& text) {
    try {
        ParseStatement(text);
    } catch (const ETabulaEngineError& e) {
        return {e.EngineErrorCode, e.Message(), e.ContextLine, e.ContextColumn};
    }
    return {};
}

}  // namespace

TEST(SqlStatement, WizardQueryInAnySpelling) {
    // Each spelling must give the same two columns and one table: lower case with extra blanks, a
    // trailing semicolon and line comment, outer parentheses, or ALL with a block comment.
    for (const char* text : {"SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL",
                             "  select   klantnummer ,BTWNUMMER\n  from winkel ; -- the customer",
                             "(SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL)",
                             "SELECT ALL KLANTNUMMER, BTWNUMMER /* both */ FROM WINKEL;"}) {
        const ParsedStatement s = ParseStatement(text);
        EXPECT_EQ(s.Kind, StatementKind::Select) << text;
        EXPECT_EQ(s.StatementName, "SELECT SQL statement");
        ASSERT_EQ(s.Columns.size(), 2u) << text;
        EXPECT_TRUE(base::SameText(s.Columns[0].Name, "KLANTNUMMER"));
        ASSERT_EQ(s.Tables.size(), 1u);
        EXPECT_TRUE(base::SameText(s.Tables[0].CorrelationName, "WINKEL"));
        // Nothing but blanks may follow EndOffset, even in the spelling that ends with a semicolon
        // and a line comment.
        EXPECT_TRUE(OnlyBlanksRemain(text, s.EndOffset)) << text;
    }
    // The checks above compare ignoring case, but a column keeps its name as written.
    const ParsedStatement lower = ParseStatement("select klantnummer , btwnummer from winkel");
    EXPECT_EQ(lower.Columns[0].Name, "klantnummer");  // named as written
    EXPECT_EQ(lower.Columns[1].Origin, "btwnummer");
}

TEST(SqlStatement, AliasesQualifiersCorrelationNamesAndOptions) {
    // W.KLANTNUMMER AS Nr keeps W as the qualifier, takes its name from the alias and keeps the
    // qualified source as Origin. Btw is an alias without AS, and the literal 'x' is computed. The
    // quoted file name is split into a directory and a table name joined with the platform
    // delimiter.
    const ParsedStatement s = ParseStatement(
        "SELECT DISTINCT W.KLANTNUMMER AS Nr, BTWNUMMER Btw, 'x' FROM \"data/WINKEL.dat\" W EXCLUSIVE, Other AS O");
    EXPECT_TRUE(s.Distinct);
    EXPECT_EQ(s.Columns[0].Qualifier, "W");
    EXPECT_EQ(s.Columns[0].Name, "Nr");
    EXPECT_EQ(s.Columns[0].Origin, "W.KLANTNUMMER");
    EXPECT_EQ(s.Columns[1].Name, "Btw");
    EXPECT_TRUE(s.Columns[2].Computed);
    EXPECT_EQ(s.Tables[0].CorrelationName, "W");
    EXPECT_TRUE(s.Tables[0].Exclusive);
    EXPECT_EQ(s.Tables[0].TableName, std::string("data") + base::PathDelim + "WINKEL.dat");
    EXPECT_EQ(s.Tables[0].Directory, "data");
    EXPECT_EQ(s.Tables[1].CorrelationName, "O");
    // Position counts tables from 1 in FROM order, so Other is 2.
    EXPECT_EQ(s.Tables[1].Position, 2);
    EXPECT_FALSE(s.Tables[1].Exclusive);

    // Without an alias, the correlation name is the file name minus its extension, and a bare file
    // name gives an empty Directory.
    const ParsedStatement defaults = ParseStatement("SELECT * FROM [winkel.dat]");
    EXPECT_TRUE(defaults.SelectAll);
    EXPECT_EQ(defaults.Tables[0].CorrelationName, "winkel");
    EXPECT_EQ(defaults.Tables[0].Directory, "");
    EXPECT_EQ(ParseStatement("SELECT A INTO R FROM T").IntoTable, "R");
}

TEST(SqlStatement, ErrorsNameWhatWasExpectedAndWhere) {
    struct Case { const char* text; const char* message; int line, column; };
    const Case cases[] = {
        // A name right after a column is its alias, so the text then lacks FROM.
        {"SELECT KLANTNUMMER, BTWNUMMER WINKEL", "Missing FROM in SELECT SQL statement", 1, 37},
        {"SELECT KLANTNUMMER, BTWNUMMER AS B WINKEL",
         "Expected FROM but instead found WINKEL in SELECT SQL statement", 1, 36},
        {"SELECT A FROM T X\n  garbage", "Expected end of statement but instead found garbage in SELECT SQL statement", 2, 3},
        {"SELECT A FROM T AS 12", "Expected table correlation name but instead found 12 in SELECT SQL statement", 1, 20},
        {"SELECT A FROM T, U T", "Duplicate table or table correlation name T", 1, 20},
        {"SELECT A FROM T, t", "Duplicate table or table correlation name t", 1, 18},
        {"FETCH A", "Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, "
                    "EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but instead found "
                    "FETCH in FETCH SQL statement", 1, 1},
        {"SELECT 'open\nFROM T", "Expected ' but instead found FROM in SELECT SQL statement", 2, 1},
        {"SELECT [open", "Missing ] in SELECT SQL statement", 1, 13},
        {"SELECT A /* note", "Missing / in SELECT SQL statement", 1, 17},
        {"SELECT A FROM", "Missing table name in SELECT SQL statement", 1, 14},
        {"(SELECT A FROM T", "Missing ) in SELECT SQL statement", 1, 17},
        {"CREATE VIEW V", "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in CREATE SQL statement", 1, 8},
        {"DROP", "Missing TABLE or INDEX in DROP SQL statement", 1, 5},
    };
    for (const Case& c : cases) {
        const Failure f = ParseFailure(c.text);
        EXPECT_EQ(f.code, TABULA_SQLPARSE) << c.text;
        // The full message is the fixed engine prefix, then the case's text, then " at line L,
        // column C".
        EXPECT_EQ(f.message, std::string("TABULA Engine Error # 11949 SQL parsing error - ") + c.message +
                                 " at line " + std::to_string(c.line) + ", column " + std::to_string(c.column))
            << c.text;
    }
    // A clause the engine recognises but does not execute is refused, not ignored.
    EXPECT_EQ(ParseFailure("SELECT A FROM T WHERE A = 1").code, TABULA_SQLEXEC);
}

TEST(SqlStatement, OtherStatementsAreRecognisedAndSkipped) {
    struct Case { const char* text; StatementKind kind; const char* name; };
    // A non-SELECT statement is classified by its leading words and keeps its whole text. The
    // semicolon inside 'x;y' does not end the UPDATE.
    const Case cases[] = {
        {"UPDATE WINKEL SET A = 'x;y' WHERE (B = 1)", StatementKind::Update, "UPDATE SQL statement"},
        {"insert into T values (1)", StatementKind::Insert, "INSERT SQL statement"},
        {"CREATE UNIQUE INDEX I ON T (A)", StatementKind::CreateIndex, "CREATE SQL statement"},
        {"create table T (A INTEGER)", StatementKind::CreateTable, "CREATE SQL statement"},
        {"DROP INDEX T.I", StatementKind::DropIndex, "DROP SQL statement"},
        {"START TRANSACTION", StatementKind::StartTransaction, "START SQL statement"},
        {"EXPORT TABLE T TO 'f'", StatementKind::Export, "EXPORT SQL statement"},
        {"COMMIT", StatementKind::Commit, "COMMIT SQL statement"},
    };
    for (const Case& c : cases) {
        const ParsedStatement s = ParseStatement(c.text);
        EXPECT_EQ(s.Kind, c.kind) << c.text;
        EXPECT_EQ(s.StatementName, c.name);
        EXPECT_EQ(s.Text, c.text);
    }
    const std::string two = "DELETE FROM T; SELECT A FROM T";
    const ParsedStatement first = ParseStatement(two);
    EXPECT_EQ(first.Kind, StatementKind::Delete);
    // The second parse resumes where the first ended and keeps counting positions across the whole
    // text. In "DELETE FROM T; SELECT A FROM T" the last T is the 30th character, so its column is
    // 30.
    const ParsedStatement second = ParseStatement(two, first.EndOffset, first.EndLine, first.EndColumn);
    EXPECT_EQ(second.Kind, StatementKind::Select);
    EXPECT_EQ(second.Tables[0].Column, 30);
}

TEST(SqlTokenizer, TokenKindsAndTexts) {
    // Brackets are stripped, doubled quotes collapse to one, # followed by digits is a Parameter
    // while a lone # is a Symbol, and bytes above 127 count as identifier characters.
    Tokenizer t("ab_1 [x y] 'it''s' \"q\"\"n\" 42 4.5 1e+3 .5 #12 # ; \xe9t\xe9");
    struct Expect { TokenKind kind; const char* text; };
    const Expect expected[] = {
        {TokenKind::Identifier, "ab_1"}, {TokenKind::BracketedIdentifier, "x y"}, {TokenKind::String, "it's"},
        {TokenKind::QuotedIdentifier, "q\"n"}, {TokenKind::Integer, "42"}, {TokenKind::Real, "4.5"},
        {TokenKind::Real, "1e+3"}, {TokenKind::Real, ".5"}, {TokenKind::Parameter, "#12"},
        {TokenKind::Symbol, "#"}, {TokenKind::Symbol, ";"}, {TokenKind::Identifier, "\xe9t\xe9"},
    };
    for (const Expect& e : expected) {
        const Token token = t.Take();
        EXPECT_EQ(token.Kind, e.kind) << e.text;
        EXPECT_EQ(token.Text, e.text);
    }
    // Once the text is used up, Take keeps returning End.
    EXPECT_EQ(t.Take().Kind, TokenKind::End);
}

TEST(SqlStatement, ParameterMarkersInTheSelectList) {
    // :Klant and :klant are one parameter, so the statement has four columns but only three
    // parameters. #2 is listed by its marker text, and a quoted name after the colon gives its
    // unquoted text.
    const ParsedStatement s = ParseStatement("SELECT :Klant, #2 AS N, :\"btw nr\", :klant FROM T");
    ASSERT_EQ(s.Columns.size(), 4u);
    EXPECT_TRUE(s.Columns[0].IsParameter);
    EXPECT_EQ(s.Columns[0].ParamName, "Klant");
    EXPECT_EQ(s.Columns[0].Name, ":Klant");  // named by its source text, as a literal is
    EXPECT_EQ(s.Columns[1].ParamNumber, 2);
    EXPECT_EQ(s.Columns[1].Name, "N");
    EXPECT_EQ(s.Columns[2].ParamName, "btw nr");
    // Distinct parameters in order of appearance, names ignoring case.
    EXPECT_EQ(s.Parameters, (std::vector<std::string>{"Klant", "#2", "btw nr"}));
    // A colon that does not touch a name marks nothing.
    EXPECT_EQ(ParseFailure("SELECT : Klant FROM T").message,
              "TABULA Engine Error # 11949 SQL parsing error - Expected expression but instead found : in SELECT "
              "SQL statement at line 1, column 8");
}

TEST(SqlStatement, TheParameterScannerSeesOnlyMarkers) {
    struct Case { const char* text; std::vector<std::string> names; };
    // Colons inside strings, brackets, quoted names and comments mark nothing. A lone # marker is
    // not reported by this scanner, and a bracketed name after a colon yields the name without
    // brackets.
    const Case cases[] = {
        {"SELECT :A, :b, :a FROM T WHERE X = :C", {"A", "b", "C"}},
        {"SELECT '10:30', [x:y], \"p:q\" FROM T -- :Comment\n/* :Block */", {}},
        {"SELECT : A, a:B FROM T", {"B"}},  // a colon right after a name still marks the next one
        {"SELECT :Eerste, 'unterminated", {"Eerste"}},  // half-written text: what was found stands
        {"SELECT #1, :[Haak] FROM T", {"Haak"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParameterNames(c.text), c.names) << c.text;
}
