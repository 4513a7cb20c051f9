// The wizard's customer query over 1,000,000 records, read to the end
// through the query component, side by side with a plain cursor scan of the
// same table; each run in a process of its own for its peak memory.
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
    return 0;
}
