// Shared by the query component tests: a company directory whose GLOBAL
// database is made with the tabula-table utility, as a person would make it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_session.h"
#include "session_test_support.h"

namespace db::testing {

class QueryTest : public ProcessEngineTest {
protected:
    QueryTest() {
        static int counter = 0;
        company_ = std::filesystem::temp_directory_path() /
                   ("query_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(company_);
        std::filesystem::create_directories(company_ / "GLOBAL");
    }
    ~QueryTest() override {
        Engine().SetActive(false);
        Session().KeepConnections = true;
        std::error_code ec;
        std::filesystem::remove_all(company_, ec);
    }

    // The company's database directory, with the delimiter at its end.
    std::string Global() const { return base::IncludeTrailingPathDelimiter((company_ / "GLOBAL").string()); }

    // Runs tabula-table with these arguments on the GLOBAL directory.
    void Table(const std::vector<std::string>& args) const {
        std::string command = std::string(VESTARO_BINARY_DIR) + "/bin/tabula-table";
        for (std::size_t i = 0; i < args.size(); ++i) {
            command += " '" + (i == 1 ? Global() : args[i]) + "'";
        }
        ASSERT_EQ(std::system((command + " > /dev/null").c_str()), 0) << command;
    }

    // The wizard's customer table: two customers, the second without VAT number.
    void MakeWinkel() const {
        Table({"create", "DIR", "WINKEL", "--field", "KLANTNUMMER:String:20", "--field", "BTWNUMMER:String:20",
               "--field", "AANTAL:Integer"});
        Table({"insert", "DIR", "WINKEL", "K1001|NL001234567B01|3"});
        Table({"insert", "DIR", "WINKEL", "K1002||"});
    }

    void ActivateLocalSession() const {
        Session().SetSessionType(stLocal);
        Session().SetActive(true);
    }

    std::filesystem::path company_;
};

}  // namespace db::testing
