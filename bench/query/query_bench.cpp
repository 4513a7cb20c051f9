// The wizard's customer query over 1,000,000 records, read to the end
// through the query component, side by side with a plain cursor scan of the
// same table; each run in a process of its own for its peak memory. Then the
// same two-column SELECT printed by tabula-query and by the sqlite3 shell on
// an equivalent table, both writing the same text to a file.
//
//   query_bench [DIRECTORY]     (default: a folder in /tmp, kept for reruns)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "db/client/tabula_engine.h"
#include "db/client/tabula_query.h"
#include "db/client/tabula_session.h"
#include "../common/run_program.h"
#include "../common/scan_table.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 1000000;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The query read to the end, both fields of every row taken as text.
long Query(const std::string& dir) {
    db::TTabulaQuery query;
    query.SetDatabaseName(dir);
    query.AddSQL("SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL");
    query.Open();
    db::TField& number = query.FieldNamed("KLANTNUMMER");
    db::TField& vat = query.FieldNamed("BTWNUMMER");
    long count = 0;
    std::size_t characters = 0;
    for (; !query.AtEnd(); query.Next()) {
        characters += number.AsString().size() + vat.AsString().size();
        ++count;
    }
    query.Close();
    return characters > 0 ? count : 0;
}

int MeasureProcess(const std::string& what, const std::string& dir) {
    const bool query = what == "--query";
    if (query) db::Session().SetActive(true);
    const auto start = Clock::now();
    const long count = query ? Query(dir) : bench::ScanTable(dir, "WINKEL");
    const double seconds = Seconds(start);
    std::cout << count << " " << seconds << " " << bench::PeakRssKiB() << "\n";
    db::Session().SetActive(false);
    return 0;
}

struct Measure {
    long records = 0;
    double seconds = 1e9;
    long rssKiB = 0;
};

Measure Best(const std::string& self, const std::string& what, const std::string& dir, int runs) {
    Measure best;
    const std::string out = dir + "measure.result";
    for (int i = 0; i < runs; ++i) {
        const std::string command = "'" + self + "' " + what + " '" + dir + "' > '" + out + "'";
        if (std::system(command.c_str()) != 0) return Measure{};
        Measure m;
        std::ifstream(out) >> m.records >> m.seconds >> m.rssKiB;
        if (m.seconds < best.seconds) best = m;
    }
    return best;
}

// The customer table of CreateCustomerTable as an SQLite database.
bool CreateSqliteTable(const std::string& database, int records) {
    if (std::filesystem::exists(database)) return true;
    const std::string script =
        "CREATE TABLE WINKEL(KLANTNUMMER TEXT, BTWNUMMER TEXT, AANTAL INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(records) + ") "
        "INSERT INTO WINKEL SELECT 'K' || i, 'NL' || i || 'B01', i FROM n;";
    return bench::RunProgram({"sqlite3", database, script}, "/dev/null").ok;
}

std::string FileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// tabula-query against the sqlite3 shell: the same SELECT, the same
// tab-separated output with a header line, written to a file.
int CompareWithSqlite(const std::string& self, const std::string& dir, const Measure& query) {
    const std::string database = dir + "winkel.sqlite";
    if (!CreateSqliteTable(database, kRecords)) {
        std::cerr << "sqlite3 could not build " << database << " (scripts/bootstrap installs sqlite3)\n";
        return 1;
    }
    const std::string sql = "SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL";
    const std::vector<std::string> tabula = {std::filesystem::path(self).parent_path() / "tabula-query", dir, sql};
    const std::vector<std::string> sqlite = {"sqlite3", "-header", "-separator", "\t", database, sql};
    const std::string tabulaOut = dir + "tabula-query.out", sqliteOut = dir + "sqlite3.out";
    if (!bench::RunProgram(tabula, tabulaOut).ok || !bench::RunProgram(sqlite, sqliteOut).ok) {
        std::cerr << "tabula-query or sqlite3 failed\n";
        return 1;
    }
    const std::string text = FileText(tabulaOut);
    if (text != FileText(sqliteOut)) {
        std::cerr << "tabula-query and sqlite3 printed different text\n";
        return 1;
    }
    constexpr int kRuns = 5;
    bench::ProgramRun ours, theirs;
    ours.seconds = theirs.seconds = 1e9;
    for (int i = 0; i < kRuns; ++i) {  // alternating, as above
        const bench::ProgramRun t = bench::RunProgram(tabula, tabulaOut);
        const bench::ProgramRun s = bench::RunProgram(sqlite, sqliteOut);
        if (!t.ok || !s.ok) return 1;
        if (t.seconds < ours.seconds) ours = t;
        if (s.seconds < theirs.seconds) theirs = s;
    }
    std::cout << "tabula-query       " << ours.seconds * 1000 << " ms (best of " << kRuns << "), peak RSS "
              << ours.peakKiB << " KiB, " << text.size() / 1024 << " KiB of output\n"
              << "sqlite3 shell      " << theirs.seconds * 1000 << " ms (best of " << kRuns << "), peak RSS "
              << theirs.peakKiB << " KiB, the same output\n"
              << "ratio tabula-query / sqlite3 " << ours.seconds / theirs.seconds << " (goal: at most 1.0)\n"
              << "peak RSS tabula-query / query read to end without output " << ours.peakKiB << " / " << query.rssKiB
              << " KiB\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::string(argv[1]) == "--scan" || std::string(argv[1]) == "--query"))
        return MeasureProcess(argv[1], argv[2]);
    std::string dir = argc > 1 ? argv[1] : "/tmp/query_bench";
    if (dir.back() != '/') dir += '/';
    std::filesystem::create_directories(dir);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    std::cout << "preparing WINKEL with " << kRecords << " records in " << dir << " (kept for reruns)\n";
    bench::CreateCustomerTable(dir, "WINKEL", kRecords);
    Best(self, "--scan", dir, 1);  // warm the page cache

    // Alternating runs, best of 5 each, so both see the same machine.
    constexpr int kRuns = 5;
    Measure scan, query;
    for (int i = 0; i < kRuns; ++i) {
        const Measure s = Best(self, "--scan", dir, 1);
        const Measure q = Best(self, "--query", dir, 1);
        if (s.records != kRecords || q.records != kRecords) {
            std::cerr << "a run did not see every record\n";
            return 1;
        }
        if (s.seconds < scan.seconds) scan = s;
        if (q.seconds < query.seconds) query = q;
    }
    std::cout << "plain cursor scan  " << scan.seconds * 1000 << " ms (best of " << kRuns << "), peak RSS " << scan.rssKiB
              << " KiB\n"
              << "query, read to end " << query.seconds * 1000 << " ms (best of " << kRuns << "), peak RSS " << query.rssKiB
              << " KiB\n"
              << "ratio query / scan " << query.seconds / scan.seconds << " (goal: at most 2)\n";
    return CompareWithSqlite(self, dir, query);
}
