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
#include "storage_test_support.h"

namespace {

using storage_test::Field;
using storage_test::ScratchDir;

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
    SqlQueryTest() : session_(db::EngineSettings{}, db::SessionSettings{}) {
        db::TDataDirectory& d = Directory();
        d.CreateTable("WINKEL",
                      {Field("KLANTNUMMER", db::kTypeString, 0, 20), Field("BTWNUMMER", db::kTypeString, 0, 20),
                       Field("AANTAL", db::kTypeInteger)},
                      {});
        db::TDataTable& t = d.OpenTable("WINKEL", true);
        for (int i = 1; i <= 5; ++i)
            t.InsertRecord({"K" + std::to_string(i), i == 3 ? std::nullopt : std::optional<std::string>("NL" + std::to_string(i)),
                            std::string(reinterpret_cast<const char*>(&i), 4)});
        t.DeleteRecord(2);
        t.DeleteRecord(4);
        d.CloseTable(t);
        d.CreateTable("LEEG", {Field("KLANTNUMMER", db::kTypeString, 0, 20)}, {});
    }

    db::TDataDirectory& Directory() { return session_.OpenDirectory("GLOBAL", dir_.Path()); }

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

TEST_F(SqlQueryTest, DistinctLiteralsAndStar) {
    EXPECT_EQ(Run("SELECT DISTINCT 1 FROM WINKEL").rows, (Rows{{"1"}}));
}

}  // namespace
