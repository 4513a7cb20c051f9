// Database components: name rules, connecting a directory, sharing it with
// the data sets that name it, and the failures.
#include <gtest/gtest.h>

#include <fstream>

#include "db/client/tabula_database.h"
#include "db/client/tabula_query.h"
#include "db/engine/engine_file.h"
#include "query_test_support.h"

namespace db::testing {
namespace {

using DatabaseComponent = QueryTest;

TEST_F(DatabaseComponent, NameRules) {
    struct Case {
        std::string name;
        bool path;
    };
    const std::string d(1, base::PathDelim);
    const Case cases[] = {
        {"GLOBAL", false}, {"C:GLOBAL", true}, {"GLOBAL" + d, true}, {"." + d + "GLOBAL", true},
        {"v1.0", false},   {"Memory", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDatabasePath(c.name), c.path) << c.name;
    EXPECT_EQ(NormalizeDatabaseName("a/b\\c"), "a" + d + "b" + d + "c");
    EXPECT_TRUE(IsMemoryDatabase("MEMORY"));
}

TEST_F(DatabaseComponent, ANamedDatabaseServesTheQueriesThatNameIt) {
    MakeWinkel();
    TTabulaDatabase database;
    database.SetDatabaseName("KLANT");
    database.SetDirectory(Global());
    int connects = 0;
    database.AfterConnect = [&](TTabulaDatabase&) { ++connects; };
    TTabulaQuery query;
    query.SetDatabaseName("klant");
    query.SetSQL("SELECT KLANTNUMMER FROM WINKEL");
    query.Open();  // activates the session too
    EXPECT_TRUE(Session().Active());
    EXPECT_EQ(query.Database(), &database);
    EXPECT_EQ(database.ReferenceCount(), 1);
    EXPECT_EQ(query.FieldNamed("KLANTNUMMER").AsString(), "K1001");
    EXPECT_EQ(RaisedMessage([&] { database.SetDirectory("/elders"); }),
              "Cannot perform this operation on an open database");

    // Disconnecting closes the data sets that use it.
    database.SetConnected(false);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.Database(), nullptr);
    query.Open();
    EXPECT_EQ(connects, 2);
    query.Close();
    EXPECT_TRUE(database.Connected());  // KeepConnection
}

TEST_F(DatabaseComponent, Failures) {
    TTabulaDatabase unnamed;
    EXPECT_EQ(RaisedMessage([&] { unnamed.SetConnected(true); }), "Database name is missing");
    EXPECT_FALSE(unnamed.Connected());

    TTabulaDatabase pathed;
    EXPECT_EQ(RaisedMessage([&] { pathed.SetDatabaseName(Global()); }),
              "Database name '" + Global() + "' is not valid");

    TTabulaDatabase first, second;
    first.SetDatabaseName("KLANT");
    EXPECT_EQ(RaisedMessage([&] { second.SetDatabaseName("klant"); }), "Database name 'klant' already exists");

    EXPECT_EQ(RaisedMessage([&] { first.StartTransaction(); }), "Cannot perform this operation on a closed database");

    // A directory that does not exist opens read-only; its tables do not exist.
    ActivateLocalSession();
    TTabulaQuery query;
    query.SetDatabaseName((company_ / "bestaat-niet").string() + base::PathDelim);
    query.SetSQL("SELECT KLANTNUMMER FROM WINKEL");
    EXPECT_EQ(RaisedMessage([&] { query.Open(); }),
              "TABULA Engine Error # 11010 Table or backup file 'WINKEL' does not exist");
    ASSERT_NE(Session().LookupDatabase(query.DatabaseName()), nullptr);
    EXPECT_EQ(dynamic_cast<TTabulaDatabase*>(Session().LookupDatabase(query.DatabaseName()))->ReferenceCount(), 0);

    // A temporary database that cannot be opened is not kept: here the
    // directory's lock file is damaged while another holder keeps it open,
    // so it cannot be rebuilt.
    std::filesystem::create_directories(company_ / "kapot");
    std::ofstream(company_ / "kapot" / "tabula.lck") << std::string(600, '\xff');
    TEngineFile holder(TableErrorSite{"tabula.lck", (company_ / "kapot").string()});
    holder.Open((company_ / "kapot" / "tabula.lck").string(), false);
    TTabulaQuery blocked;
    blocked.SetDatabaseName((company_ / "kapot").string() + base::PathDelim);
    blocked.SetSQL("SELECT A FROM B");
    EXPECT_THROW(blocked.Open(), ETabulaEngineError);
    EXPECT_EQ(Session().LookupDatabase(blocked.DatabaseName()), nullptr);
}

}  // namespace
}  // namespace db::testing
