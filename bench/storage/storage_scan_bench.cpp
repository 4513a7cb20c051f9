// Physical-order scan of a large table through a cursor, side by side with
// cat of the same data file, each in a warm page cache; and the peak memory
// of scans of a small and a large table, each in a process of its own.
//
//   storage_scan_bench [DIRECTORY]     (default: a folder in /tmp, kept for reruns)
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "../common/scan_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

int ScanProcess(const std::string& dir, const std::string& name) {
    bench::ScanTable(dir, name);  // warm
    const auto start = Clock::now();
    const long count = bench::ScanTable(dir, name);
    const double scan = Seconds(start);
    std::cout << count << " " << scan << " " << bench::PeakRssKiB() << "\n";
    return 0;
}

struct ScanResult {
    long records = 0;
    double seconds = 0;
    long rssKiB = 0;
};

ScanResult RunScanProcess(const std::string& self, const std::string& dir, const std::string& name) {
    const std::string out = dir + name + ".result";
    const std::string command = "'" + self + "' --scan '" + dir + "' " + name + " > '" + out + "'";
    ScanResult r;
    if (std::system(command.c_str()) != 0) return r;
    std::ifstream(out) >> r.records >> r.seconds >> r.rssKiB;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--scan") return ScanProcess(argv[2], argv[3]);
    std::string dir = argc > 1 ? argv[1] : "/tmp/storage_scan_bench";
    if (dir.back() != '/') dir += '/';
    std::filesystem::create_directories(dir);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    std::cout << "preparing tables in " << dir << " (kept for reruns)\n";
    bench::CreateCustomerTable(dir, "KLEIN", 100000);
    bench::CreateCustomerTable(dir, "GROOT", 1000000);

    const std::string data = dir + "GROOT.dat";
    const std::string cat = "cat '" + data + "' > /dev/null";
    if (std::system(cat.c_str()) != 0) return 1;  // warm the page cache
    double catBest = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        if (std::system(cat.c_str()) != 0) return 1;
        catBest = std::min(catBest, Seconds(start));
    }
    ScanResult best;
    best.seconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        const ScanResult r = RunScanProcess(self, dir, "GROOT");
        if (r.records == 0) return 1;
        if (r.seconds < best.seconds) best = r;
    }
    const ScanResult small = RunScanProcess(self, dir, "KLEIN");

    std::cout << "data file          " << std::filesystem::file_size(data) / (1024 * 1024) << " MiB, "
              << best.records << " records\n"
              << "cat to /dev/null   " << catBest * 1000 << " ms (best of 3)\n"
              << "cursor scan        " << best.seconds * 1000 << " ms (best of 3), "
              << static_cast<long>(best.records / best.seconds) << " records/s\n"
              << "ratio scan / cat   " << best.seconds / catBest << " (goal: at most 3)\n"
              << "peak RSS           " << best.rssKiB << " KiB scanning 1,000,000 records, " << small.rssKiB
              << " KiB scanning 100,000\n";
    return 0;
}
