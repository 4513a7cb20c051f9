// The query component's parameters on a local session: the list that follows
// the SQL text, values bound at execution, OnGetParams, a master data set
// through DataSource, the update object link, and the in-memory database.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/date_time.h"
#include "db/client/data_session.h"
#include "db/client/tabula_database.h"
#include "db/client/tabula_query.h"
#include "db/engine/data_directory.h"
#include "db/engine/storage_session.h"
#include "query_test_support.h"

namespace db::testing {
namespace {

using QueryParameters = QueryTest;

// Collects the parameter names in list order, so that tests can compare them with the order the
// SQL text gives.
std::vector<std::string> Names(const TParams& params) {
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params.Items(i).Name());
    return names;
}

TEST_F(QueryParameters, TheListFollowsTheTextAndKeepsValuesByName) {
    TTabulaQuery query;
    // Parameters are taken from the ':' names in the SQL when the text is set.
    query.SetSQL("SELECT :Klant, :Aantal FROM WINKEL");
    EXPECT_EQ(Names(query.Params()), (std::vector<std::string>{"Klant", "Aantal"}));
    // ParamByName ignores case: "klant" finds "Klant".
    TParam& klant = query.Params().ParamByName("klant");
    klant.SetAsString("K1002");
    query.Params().ParamByName("Aantal").SetAsInteger(3);

    // Reparsing keeps an existing parameter whose name matches when case is ignored, takes on the
    // new spelling and keeps its value. A name inside a "--" comment is skipped, and "aantal2" is
    // a new parameter rather than "Aantal".
    query.SetSQL("SELECT :aantal2, :KLANT,\n :Nieuw FROM WINKEL -- :Commentaar");
    EXPECT_EQ(Names(query.Params()), (std::vector<std::string>{"aantal2", "KLANT", "Nieuw"}));
    EXPECT_EQ(&query.Params().ParamByName("Klant"), &klant);  // the same parameter, renamed
    EXPECT_EQ(klant.AsString(), "K1002");
    EXPECT_TRUE(klant.Bound());
    // A newly made parameter has no value and no type.
    EXPECT_FALSE(query.Params().ParamByName("aantal2").Bound());
    EXPECT_EQ(query.Params().ParamByName("Nieuw").DataType(), ftUnknown);

    // Line by line, as the wizard builds its text.
    query.ClearSQL();
    // The list reflects the text built up by both AddSQL calls, with the names in order.
    query.AddSQL("SELECT :Eerste,");
    query.AddSQL(" :Tweede FROM WINKEL");
    EXPECT_EQ(Names(query.Params()), (std::vector<std::string>{"Eerste", "Tweede"}));

    // Without ParamCheck the list is the caller's own.
    query.ParamCheck = false;
    // With ParamCheck off, setting the SQL leaves the list alone, so ":Anders" is not added and
    // the caller's "Eigen" stays.
    query.Params().CreateParam(ftInteger, "Eigen");
    query.SetSQL("SELECT :Anders FROM WINKEL");
    EXPECT_EQ(Names(query.Params()), (std::vector<std::string>{"Eerste", "Tweede", "Eigen"}));
}

TEST_F(QueryParameters, ValuesReachTheStatementWithTheirTypes) {
    MakeWinkel();
    ActivateLocalSession();
    // The encode helpers return a result that is dereferenced here, because both inputs are valid.
    const base::TDateTime leapDay = *base::TryEncodeDate(2024, 2, 29);
    const base::TDateTime afternoon = *base::TryEncodeTime(13, 45, 30, 0);
    struct Case {
        const char* what;
        std::function<void(TParam&)> set;
        TFieldType type;
        std::optional<std::string> text;  // nothing: NULL
    };
    const Case cases[] = {
        {"string", [](TParam& p) { p.SetAsString("Winkel 't Hoekje"); }, ftString, "Winkel 't Hoekje"},
        {"integer", [](TParam& p) { p.SetAsInteger(-42); }, ftInteger, "-42"},
        {"large integer", [](TParam& p) { p.SetAsLargeInt(1234567890123LL); }, ftLargeint, "1234567890123"},
        {"float", [](TParam& p) { p.SetAsFloat(2.5); }, ftFloat, "2.5"},
        {"currency", [](TParam& p) { p.SetAsCurrency(19.95); }, ftCurrency, "19.95"},
        {"boolean", [](TParam& p) { p.SetAsBoolean(true); }, ftBoolean, "True"},
        {"date", [&](TParam& p) { p.SetAsDate(leapDay + 0.75); }, ftDate, "2024-02-29"},
        {"time", [&](TParam& p) { p.SetAsTime(afternoon); }, ftTime, "13:45:30"},
        {"date and time", [&](TParam& p) { p.SetAsDateTime(leapDay + afternoon); }, ftDateTime, "2024-02-29 13:45:30"},
        {"text as the type set", [](TParam& p) { p.SetDataType(ftSmallint); p.SetAsString("17"); }, ftSmallint, "17"},
        {"date text", [](TParam& p) { p.SetDataType(ftDate); p.SetAsString("2001-02-03"); }, ftDate, "2001-02-03"},
        {"null of a type", [](TParam& p) { p.SetDataType(ftInteger); p.Clear(); }, ftInteger, std::nullopt},
        {"another parameter", [](TParam& p) { TParam other("X"); other.SetAsBoolean(false); p.Assign(other); },
         ftBoolean, "False"},
    };
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.SetSQL("SELECT KLANTNUMMER, :Waarde FROM WINKEL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TParam& param = query.Params().ParamByName("Waarde");
        // Resetting the type to ftUnknown before each case lets the case's setter choose the type,
        // as it would for a new parameter.
        param.SetDataType(ftUnknown);
        c.set(param);
        EXPECT_EQ(param.AsString(), c.text.value_or(""));
        query.Open();
        EXPECT_EQ(query.FieldDefs()[1].DataType, c.type);
        // A select item without an alias is named after the parameter, colon included.
        TField& value = query.FieldNamed(":Waarde");
        EXPECT_EQ(value.IsNull(), !c.text.has_value());
        EXPECT_EQ(value.AsString(), c.text.value_or(""));
        // The value does not depend on the row, so the second row shows the same text.
        query.Next();  // every row carries the value
        EXPECT_EQ(value.AsString(), c.text.value_or(""));
        query.Close();
    }
}

TEST_F(QueryParameters, OnGetParamsGivesValuesAtEveryExecution) {
    MakeWinkel();
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName(Global());
    query.SetSQL("SELECT :Teller AS T FROM WINKEL");
    int calls = 0;
    // OnGetParams runs before each execution and sets a fresh value, so the first open shows 1 and
    // the next shows 2.
    query.OnGetParams = [&](TTabulaQuery& sender) { sender.Params().ParamByName("teller").SetAsInteger(++calls); };
    query.Open();
    EXPECT_EQ(query.FieldNamed("T").AsString(), "1");
    query.Close();
    query.PrepareQuery();  // a prepared statement takes the new values too
    query.Open();
    EXPECT_EQ(query.FieldNamed("T").AsString(), "2");
}

TEST_F(QueryParameters, Failures) {
    MakeWinkel();
    ActivateLocalSession();
    struct Case {
        const char* what;
        std::function<void(TTabulaQuery&)> act;  // on a query of "SELECT :P FROM WINKEL"
        std::string message;
    };
    const Case cases[] = {
        {"no value", [](TTabulaQuery& q) { q.Open(); }, "No value for parameter 'P'"},
        {"no value after a new type", [](TTabulaQuery& q) { q.Params().ParamByName("P").SetAsInteger(1);
             // A value set before the type changes is lost with the change, so Open finds no
             // value.
             q.Params().ParamByName("P").SetDataType(ftFloat); q.Open(); }, "No value for parameter 'P'"},
        {"unknown name", [](TTabulaQuery& q) { q.Params().ParamByName("Q"); }, "Parameter 'Q' not found"},
        {"text of another type", [](TTabulaQuery& q) { q.Params().ParamByName("P").SetDataType(ftInteger);
             // Text that cannot be read as the type already set is refused when it is assigned,
             // not at Open.
             q.Params().ParamByName("P").SetAsString("twaalf"); }, "'twaalf' is not a valid value for parameter 'P'"},
        {"text too long", [](TTabulaQuery& q) { q.Params().ParamByName("P").SetAsString(std::string(513, 'x')); },
         "The value of parameter 'P' is longer than 512 characters"},
        {"a type the select list cannot take", [](TTabulaQuery& q) { q.Params().ParamByName("P").SetDataType(ftMemo);
             // A NULL memo parameter passes the component's checks, but the engine refuses that
             // type in the select list.
             q.Params().ParamByName("P").Clear(); q.Open(); },
         "TABULA Engine Error # 11950 SQL execution error - Parameter P of this type is not supported in SELECT SQL "
         "statement"},
        {"a parameter list of the caller's own", [](TTabulaQuery& q) { q.ParamCheck = false; q.Params().Clear();
             // With ParamCheck off and the list cleared, no parameter is sent, so the engine
             // itself reports the missing value, with the name unquoted.
             q.SetSQL("SELECT :P FROM WINKEL"); q.Open(); },
         "TABULA Engine Error # 11950 SQL execution error - No value for parameter P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTabulaQuery query;
        query.SetDatabaseName(Global());
        query.SetSQL("SELECT :P FROM WINKEL");
        EXPECT_EQ(RaisedMessage([&] { c.act(query); }), c.message);
        // Every failure, whether early or late, leaves the query closed, unprepared and without a
        // database.
        EXPECT_FALSE(query.Active());
        EXPECT_FALSE(query.IsPrepared());
        EXPECT_EQ(query.Database(), nullptr);
    }
}

// A master query over the customers and a detail whose parameters are
// named after the master's fields.
class MasterDetail : public QueryTest {
protected:
    // The detail's parameter names match master field names when case is ignored, "aantal" against
    // AANTAL, which is how their values are found through source.
    void SetUp() override {
        MakeWinkel();
        ActivateLocalSession();
        master.SetDatabaseName(Global());
        master.SetSQL("SELECT KLANTNUMMER, AANTAL FROM WINKEL");
        source.SetDataSet(&master);
        detail.SetDatabaseName(Global());
        detail.SetSQL("SELECT :KLANTNUMMER AS K, :aantal AS A FROM WINKEL");
        detail.SetDataSource(&source);
    }

    // Reads a detail field of the current row as text.
    std::string Detail(const char* field) const { return detail.FieldNamed(field).AsString(); }

    TTabulaQuery master;
    TDataSource source;
    TTabulaQuery detail;
};

TEST_F(MasterDetail, TheDetailTakesTheMastersRowAndFollowsIt) {
    master.Open();
    detail.Open();
    EXPECT_EQ(Detail("K"), "K1001");
    EXPECT_EQ(Detail("A"), "3");
    EXPECT_EQ(detail.FieldDefs()[0].DataType, ftString);
    EXPECT_EQ(detail.FieldDefs()[0].Size, 20);  // the master field's type and size
    EXPECT_EQ(detail.FieldDefs()[1].DataType, ftInteger);

    master.Next();  // the open detail runs again with the new row
    ASSERT_TRUE(detail.Active());
    EXPECT_EQ(Detail("K"), "K1002");
    EXPECT_TRUE(detail.FieldNamed("A").IsNull());  // the master's NULL
    // A value taken from the master does not mark the parameter bound; only the detail's own
    // assignment does.
    EXPECT_FALSE(detail.Params().ParamByName("KLANTNUMMER").Bound());

    // A value of the detail's own wins over the master's; OnGetParams comes last.
    detail.Params().ParamByName("aantal").SetAsInteger(9);
    std::string seen;
    detail.OnGetParams = [&](TTabulaQuery& q) { seen = q.Params().ParamByName("KLANTNUMMER").AsString(); };
    // Moving the master runs the detail again, and OnGetParams already sees KLANTNUMMER filled
    // from the master row.
    master.First();
    EXPECT_EQ(seen, "K1001");
    EXPECT_EQ(Detail("K"), "K1001");
    // The detail's own 9 is used in place of AANTAL from the master.
    EXPECT_EQ(Detail("A"), "9");

    master.Close();  // the detail's values have no source left
    EXPECT_FALSE(detail.Active());
    // With the master closed, KLANTNUMMER has no source; "aantal" still has its own value, so only
    // KLANTNUMMER is named.
    EXPECT_EQ(RaisedMessage([&] { detail.Open(); }), "No value for parameter 'KLANTNUMMER'");
}

TEST_F(MasterDetail, AMasterWithoutTheFieldOrWithoutRows) {
    detail.SetSQL("SELECT :KLANTNUMMER, :BTW FROM WINKEL");
    master.Open();
    // The master has no BTW field, so that parameter has no value; the failure leaves the master
    // open.
    EXPECT_EQ(RaisedMessage([&] { detail.Open(); }), "No value for parameter 'BTW'");
    EXPECT_TRUE(master.Active());

    // A master without rows gives NULL values of its fields' types.
    Table({"create", "DIR", "LEEG", "--field", "KLANTNUMMER:String:20", "--field", "AANTAL:Integer"});
    master.SetSQL("SELECT KLANTNUMMER, AANTAL FROM LEEG");
    master.Open();
    ASSERT_TRUE(master.AtEnd());
    detail.SetSQL("SELECT :KLANTNUMMER AS K, :AANTAL AS A FROM WINKEL");
    // Parameters from a master without rows are NULL but take their types from the master's
    // fields, so A is still an integer.
    detail.Open();
    EXPECT_TRUE(detail.FieldNamed("K").IsNull());
    EXPECT_TRUE(detail.FieldNamed("A").IsNull());
    EXPECT_EQ(detail.FieldDefs()[1].DataType, ftInteger);
}

TEST_F(MasterDetail, CircularDataLinksAreRefused) {
    const std::string circular = "Circular data links are not allowed";
    TDataSource own;
    own.SetDataSet(&detail);
    // Each refused link leaves the earlier links unchanged, as the checks on master, source and
    // detail below show.
    EXPECT_EQ(RaisedMessage([&] { detail.SetDataSource(&own); }), circular);  // itself
    EXPECT_EQ(RaisedMessage([&] { master.SetDataSource(&own); }), circular);  // master -> detail -> master
    EXPECT_EQ(master.DataSource(), nullptr);
    EXPECT_EQ(RaisedMessage([&] { source.SetDataSet(&detail); }), circular);  // from the source's side
    EXPECT_EQ(source.DataSet(), &master);

    TTabulaQuery third;  // a longer chain: master -> detail -> third -> master
    // third follows detail through own, so linking master to third would close a loop.
    third.SetDataSource(&own);
    TDataSource fromThird;
    fromThird.SetDataSet(&third);
    EXPECT_EQ(RaisedMessage([&] { master.SetDataSource(&fromThird); }), circular);
    EXPECT_EQ(detail.DataSource(), &source);
}

TEST_F(MasterDetail, LinksEndCleanlyWhicheverSideGoesFirst) {
    {
        auto early = std::make_unique<TDataSource>();
        TTabulaQuery follower;
        // Destroying a data source clears it from the data sets that follow it.
        follower.SetDataSource(early.get());
        early.reset();
        EXPECT_EQ(follower.DataSource(), nullptr);
    }
    {
        auto gone = std::make_unique<TTabulaQuery>();
        gone->SetDatabaseName(Global());
        gone->SetSQL("SELECT KLANTNUMMER, AANTAL FROM WINKEL");
        source.SetDataSet(gone.get());
        gone->Open();
        detail.Open();
        gone.reset();  // the master goes: its source forgets it, the detail closes
        EXPECT_EQ(source.DataSet(), nullptr);
        EXPECT_FALSE(detail.Active());
    }
    {
        EXPECT_EQ(detail.UpdateObject(), nullptr);
        auto object = std::make_unique<TDataSetUpdateObject>();
        master.SetUpdateObject(object.get());
        // An update object serves one data set at a time; linking it to detail takes it away from
        // master.
        detail.SetUpdateObject(object.get());  // it serves one query at a time
        EXPECT_EQ(master.UpdateObject(), nullptr);
        EXPECT_EQ(object->DataSet(), &detail);
        // Destroying the object clears the query's link to it, and destroying a query clears the
        // object's link the same way.
        object.reset();
        EXPECT_EQ(detail.UpdateObject(), nullptr);

        TDataSetUpdateObject kept;
        auto query = std::make_unique<TTabulaQuery>();
        query->SetUpdateObject(&kept);
        query.reset();
        EXPECT_EQ(kept.DataSet(), nullptr);
    }
}

TEST_F(QueryParameters, TheInMemoryDatabaseThroughTheComponent) {
    MakeWinkel();
    ActivateLocalSession();
    // The table name is built from this fixture object's address, so that it stays apart from
    // tables made by other test objects in the same memory directory.
    const std::string table = "KLANTMEM" + std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000);
    TDataDirectory& memory = Session().DataSession()->Storage().OpenDirectory("Memory", "");
    TFieldDefinition naam;
    naam.SetName("NAAM");
    naam.SetType(kTypeString);
    // With a declared size of 12, the 15-character value inserted below reads back as its first 12
    // characters.
    naam.SetDeclaredSize(12);
    memory.CreateTable(table, {naam}, {});
    TDataTable& rows = memory.OpenTable(table, true);
    rows.InsertRecord({std::string("in het geheugen")});
    memory.CloseTable(rows);

    {
        TTabulaQuery query;
        // "memory" names the in-memory directory regardless of case, and the query gets a
        // temporary database over it.
        query.SetDatabaseName("memory");
        query.SetSQL("SELECT NAAM FROM " + table);
        query.Open();
        EXPECT_TRUE(query.Database()->Temporary());
        EXPECT_TRUE(query.Database()->DataDirectory().InMemory());
        EXPECT_EQ(query.FieldNamed("NAAM").AsString(), "in het geheu");

        // A path part "Memory" reaches it from a disk database.
        TTabulaQuery throughDisk;
        throughDisk.SetDatabaseName(Global());
        // A "Memory/" prefix on a table name reaches the in-memory directory from a query on a
        // disk database, so one statement joins tables from both.
        throughDisk.SetSQL("SELECT W.KLANTNUMMER, M.NAAM FROM WINKEL W, Memory/" + table + " M");
        throughDisk.Open();
        EXPECT_EQ(throughDisk.FieldNamed("NAAM").AsString(), "in het geheu");
        EXPECT_EQ(throughDisk.FieldNamed("KLANTNUMMER").AsString(), "K1001");

        TTabulaQuery missing;
        missing.SetDatabaseName("MEMORY");
        missing.SetSQL("SELECT NAAM FROM WINKEL");  // the disk table is not in memory
        EXPECT_EQ(RaisedMessage([&] { missing.Open(); }),
                  "TABULA Engine Error # 11010 Table or backup file 'WINKEL' does not exist");
        EXPECT_EQ(missing.Database(), nullptr);
    }
    // Removes the table this test made in the memory directory.
    memory.DeleteTable(table);
}

}  // namespace
}  // namespace db::testing
