// The query component on a local session: the wizard's customer query,
// reading rows and fields, opening and closing, and the failures.
#include <gtest/gtest.h>

#include "base/exception.h"
#include "db/client/tabula_database.h"
#include "db/client/tabula_query.h"
#include "query_test_support.h"

namespace db::testing {
namespace {

using QueryComponent = QueryTest;

TEST_F(QueryComponent, TheWizardsCustomerQueryThroughTheDefaultSession) {
    MakeWinkel();
    ActivateLocalSession();
    // Held in a unique_ptr so that the test closes and then destroys the query explicitly.
    auto query = std::make_unique<TTabulaQuery>();
    query->SetDatabaseName(Global());
    query->AddSQL("SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL");
    // No database component is set up: the query names a directory through Global().
    query->Open();
    ASSERT_FALSE(query->AtEnd());
    EXPECT_EQ(query->FieldNamed("KLANTNUMMER").AsString(), "K1001");
    EXPECT_EQ(query->FieldNamed("BTWNUMMER").AsString(), "NL001234567B01");
    query->Close();
    query.reset();
}

TEST_F(QueryComponent, RowsFieldsAndNulls) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    // The select list mixes a plain column, an alias, an integer column and RecordID, which gives
    // four fields.
    query.SetSQL("SELECT KLANTNUMMER, BTWNUMMER AS BTW, AANTAL, RecordID FROM WINKEL");
    query.Open();
    ASSERT_EQ(query.Fields().size(), 4u);
    EXPECT_EQ(query.FieldDefs()[0].DataType, ftString);
    EXPECT_EQ(query.FieldDefs()[0].Size, 20);
    EXPECT_EQ(query.FieldDefs()[2].DataType, ftInteger);
    // An aliased field keeps the source column name in Origin, while its own name is the alias.
    EXPECT_EQ(query.Fields()[1]->Origin, "BTWNUMMER");
    // Field lookups ignore case. The returned references keep pointing at the same fields while
    // the current row moves, so number and vat are read again after each move.
    TField& number = query.FieldNamed("klantnummer");
    TField& vat = query.FieldNamed("btw");
    EXPECT_EQ(number.FieldName(), "KLANTNUMMER");
    EXPECT_EQ(query.FieldNamed("aantal").AsString(), "3");

    query.Next();
    ASSERT_FALSE(query.AtEnd());
    EXPECT_EQ(number.AsString(), "K1002");
    // A NULL field reads as an empty string through AsString.
    EXPECT_TRUE(vat.IsNull());
    EXPECT_EQ(vat.AsString(), "");
    EXPECT_EQ(query.FieldNamed("AANTAL").AsString(), "");
    EXPECT_EQ(query.FieldNamed("RecordID").AsString(), "2");

    query.Next();  // past the last row: the last row stays current
    EXPECT_TRUE(query.AtEnd());
    EXPECT_EQ(number.AsString(), "K1002");
    // From the end, one Prior goes back to the first row, and a second Prior marks AtStart.
    query.Prior();
    EXPECT_EQ(number.AsString(), "K1001");
    query.Prior();
    EXPECT_TRUE(query.AtStart());
    query.First();
    EXPECT_EQ(number.AsString(), "K1001");

    // Looking up a table name instead of a column raises the field-not-found message.
    EXPECT_EQ(RaisedMessage([&] { query.FieldNamed("WINKEL"); }), "Field 'WINKEL' not found");
}

TEST_F(QueryComponent, ALiveResultIsReadTheSameWay) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    // RequestLive is set before Open; ResultIsLive confirms that a live result was given, and the
    // rows are read just as with a static one.
    query.RequestLive = true;
    query.SetSQL("SELECT BTWNUMMER, KLANTNUMMER AS K FROM WINKEL");
    query.Open();
    EXPECT_TRUE(query.ResultIsLive());
    EXPECT_EQ(query.FieldNamed("K").AsString(), "K1001");
    query.Next();
    EXPECT_EQ(query.FieldNamed("K").AsString(), "K1002");
    EXPECT_EQ(query.FieldNamed("BTWNUMMER").AsString(), "");
    query.Next();
    EXPECT_TRUE(query.AtEnd());
    query.Prior();
    EXPECT_EQ(query.FieldNamed("K").AsString(), "K1001");
}

TEST_F(QueryComponent, AnEmptyTableOpensAtEnd) {
    Table({"create", "DIR", "WINKEL", "--field", "KLANTNUMMER:String:20"});
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.AddSQL("SELECT KLANTNUMMER FROM WINKEL");
    query.Open();
    EXPECT_TRUE(query.Active());
    // With no rows the query is active but already at the end, and its fields read as NULL.
    EXPECT_TRUE(query.AtEnd());
    EXPECT_TRUE(query.FieldNamed("KLANTNUMMER").IsNull());
    EXPECT_EQ(query.FieldNamed("KLANTNUMMER").AsString(), "");
}

TEST_F(QueryComponent, ForwardSlashesAndBackslashesBecomeThePlatformsDelimiter) {
    MakeWinkel();
    ActivateLocalSession();
    std::string written = Global();
    // Swaps every native delimiter for the foreign one; SetDatabaseName must turn them back so
    // that the name equals Global().
    for (char& c : written)
        if (c == base::PathDelim) c = base::ForeignPathDelim;
    TTabulaQuery query;
    query.SetDatabaseName(written);
    EXPECT_EQ(query.DatabaseName(), Global());
    query.AddSQL("SELECT KLANTNUMMER FROM WINKEL");
    query.Open();
    ASSERT_NE(query.Database(), nullptr);
    // Naming a directory instead of a database component makes the query create a temporary
    // database for that directory.
    EXPECT_TRUE(query.Database()->Temporary());
    EXPECT_EQ(query.Database()->Directory(), Global());
    EXPECT_EQ(query.FieldNamed("KLANTNUMMER").AsString(), "K1001");
}

TEST_F(QueryComponent, OpeningAndClosingTwiceOpensTheDatabaseOnce) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.AddSQL("SELECT KLANTNUMMER FROM WINKEL");
    int prepares = 0;
    // BeforeExecute counts executions that find the query prepared; Open prepares by itself, so
    // both opens below count.
    query.BeforeExecute = [&](TTabulaQuery& q) { prepares += q.IsPrepared() ? 1 : 0; };
    query.Open();
    TTabulaDatabase* database = query.Database();
    ASSERT_NE(database, nullptr);
    int connects = 0;
    // AfterConnect is attached after the first open, so connects stays zero only if reopening
    // reuses the already connected database.
    database->AfterConnect = [&](TTabulaDatabase&) { ++connects; };
    query.Close();
    EXPECT_FALSE(query.IsPrepared());
    EXPECT_EQ(query.Database(), nullptr);
    // The temporary database stays open: the session keeps connections.
    EXPECT_EQ(Session().LookupDatabase(Global()), database);
    EXPECT_TRUE(database->Connected());
    // ReferenceCount counts only the data sets using the database, which is none after Close.
    EXPECT_EQ(database->ReferenceCount(), 0);
    query.Open();
    EXPECT_EQ(query.Database(), database);
    query.Close();
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(prepares, 2);

    // An explicit prepare lasts across closing.
    query.PrepareQuery();
    query.Open();
    query.Close();
    EXPECT_TRUE(query.IsPrepared());
    query.UnprepareQuery();
    EXPECT_FALSE(query.IsPrepared());

    // Without kept connections the temporary database goes with the last reference.
    Session().SetActive(false);
    Session().KeepConnections = false;
    ActivateLocalSession();
    TTabulaQuery other;
    other.SetDatabaseName(Global());
    other.AddSQL("SELECT KLANTNUMMER FROM WINKEL");
    other.Open();
    EXPECT_NE(Session().LookupDatabase(other.DatabaseName()), nullptr);
    other.Close();
    EXPECT_EQ(Session().LookupDatabase(other.DatabaseName()), nullptr);
}

TEST_F(QueryComponent, ChangingTheSqlClosesAndUnprepares) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.SetSQL("SELECT KLANTNUMMER FROM WINKEL");
    query.PrepareQuery();
    query.Open();
    // Changing the SQL of an open query that was prepared explicitly closes and unprepares it, so
    // the next Open runs the new statement.
    query.SetSQL("SELECT BTWNUMMER FROM WINKEL");
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(query.IsPrepared());
    query.Open();
    EXPECT_EQ(query.FieldNamed("BTWNUMMER").AsString(), "NL001234567B01");
    // SetDatabaseName is refused while the query is open and accepted once it is closed, even for
    // a name that is never opened.
    EXPECT_EQ(RaisedMessage([&] { query.SetDatabaseName("ANDERS"); }),
              "Cannot perform this operation on an open dataset");
    query.Close();
    query.SetDatabaseName("ANDERS");
    EXPECT_EQ(query.DatabaseName(), "ANDERS");
}

TEST_F(QueryComponent, AStatementThatGivesNoRows) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.AddSQL("UPDATE WINKEL SET AANTAL = 1");
    // The engine does not change data: the statement is refused, not skipped.
    EXPECT_EQ(RaisedMessage([&] { query.Open(); }),
              "TABULA Engine Error # 11950 SQL execution error - UPDATE SQL statement is not supported");
    // A refused statement leaves the query closed, unprepared and without a database reference.
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(query.IsPrepared());
    EXPECT_EQ(query.Database(), nullptr);

    // Going on past the refused statement leaves no result to show.
    std::string failure;
    // The handler records the engine's message and chooses qaContinue, so Open fails later because
    // no statement produced rows.
    query.OnQueryError = [&](TTabulaQuery&, const base::Exception& e, TQueryErrorAction& action) {
        failure = e.Message();
        action = qaContinue;
    };
    EXPECT_EQ(RaisedMessage([&] { query.Open(); }), "Error creating table handle");
    EXPECT_NE(failure.find("UPDATE SQL statement is not supported"), std::string::npos);
    EXPECT_FALSE(query.Active());

    // A SELECT after it gives the rows; statements run in order.
    query.AddSQL(";SELECT KLANTNUMMER FROM WINKEL");
    query.Open();
    EXPECT_EQ(query.FieldNamed("KLANTNUMMER").AsString(), "K1001");
}

TEST_F(QueryComponent, FailuresOfOpeningLeaveTheQueryClosed) {
    MakeWinkel();
    ActivateLocalSession();
    struct Case {
        const char* sql;
        std::string message;
    };
    // Each case fails at a different stage: no text, a missing table, an unsupported clause, an
    // unknown column and a missing FROM; parser errors report a line and column.
    const Case cases[] = {
        {"", "No SQL statement available"},
        {"SELECT KLANTNUMMER FROM NIETS", "TABULA Engine Error # 11010 Table or backup file 'NIETS' does not exist"},
        {"SELECT KLANTNUMMER\nFROM WINKEL WHERE AANTAL = 3",
         "TABULA Engine Error # 11950 SQL execution error - WHERE is not supported in SELECT SQL statement"},
        {"SELECT KLANTNR FROM WINKEL",
         "TABULA Engine Error # 11949 SQL parsing error - Expected column name but instead found KLANTNR in "
         "SELECT SQL statement at line 1, column 8"},
        {"SELECT KLANTNUMMER, BTWNUMMER WINKEL",
         "TABULA Engine Error # 11949 SQL parsing error - Missing FROM in SELECT SQL statement at line 2, column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TTabulaQuery query;
        query.SetDatabaseName(Global());
        // An empty sql entry leaves the SQL unset rather than setting an empty text.
        if (*c.sql) query.SetSQL(c.sql);
        EXPECT_EQ(RaisedMessage([&] { query.Open(); }), c.message);
        EXPECT_FALSE(query.Active());
        EXPECT_FALSE(query.IsPrepared());
        EXPECT_EQ(query.Database(), nullptr);
    }

    TTabulaQuery query;
    query.SetSQL("SELECT KLANTNUMMER FROM WINKEL");
    // A session name that matches no session makes Open fail, naming that session in the message.
    query.SetSessionName("Nergens");
    EXPECT_EQ(RaisedMessage([&] { query.Open(); }), "Session name 'Nergens' is not valid");
}

TEST_F(QueryComponent, CancellingTheProgressStopsQuietly) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.SetSQL("SELECT KLANTNUMMER FROM WINKEL");
    // Setting abort on a progress call makes Open throw EAbort rather than an engine error, and
    // the query stays closed.
    query.OnQueryProgress = [](TTabulaQuery&, int, bool& abort) { abort = true; };
    EXPECT_THROW(query.Open(), base::EAbort);
    EXPECT_FALSE(query.Active());
}

TEST_F(QueryComponent, ClosingTheSessionClosesTheQuery) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.SetSQL("SELECT KLANTNUMMER FROM WINKEL");
    query.Open();
    Session().SetActive(false);  // frees the temporary database
    // Deactivating the session also closes the query that was open on it and releases its
    // database.
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.Database(), nullptr);
    query.Open();  // and a new one is made on demand
    EXPECT_EQ(query.FieldNamed("KLANTNUMMER").AsString(), "K1001");
}

}  // namespace
}  // namespace db::testing
