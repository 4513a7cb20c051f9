// The wizard's customer query over 100,000 customers read to the end
// through tabula-server on loopback, rows asked for 1000 at a time, against
// the same query on the local files; the remote reads plain, compressed at
// level 1 and enciphered. Each measurement runs in a process of its own for
// its peak memory; the server runs beside them for the whole benchmark.
//
//   remote_query_bench [DIRECTORY]     (default: a folder in /tmp, kept for reruns)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/client/remote_link.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_query.h"
#include "db/client/tabula_session.h"
#include "../common/scan_table.h"

namespace {

using Clock = std::chrono::steady_clock;
// Every timed run must report exactly this many rows. A failed child reports 0 and stops the
// benchmark. WINKEL5 holds a fifth of them, 20,000.
constexpr int kRecords = 100000;
constexpr std::uint32_t kBlockReadSize = 1000;
// Written into server.ini's [Users] section by Server and handed to the session by every remote
// measurement, so the two sides always use the same pair.
const char* const kUser = "bench";
const char* const kPassword = "bench password";

// One way to read the query. Its index into kModes is what the parent passes on the child's
// command line.
struct Mode {
    const char* name;
    bool remote;
    bool encrypt;
    std::uint8_t compression;
};
// Order matters: index 0 must stay the local run, because the warm-up uses it and every ratio
// divides by best[0]. Index 1 must stay the plain server run, which the final goal check compares.
const Mode kModes[] = {
    {"local files", false, false, 0},
    {"server, plain", true, false, 0},
    {"server, level 1", true, false, 1},
    {"server, enciphered", true, true, 0},
};

// One measurement in this process: rows, seconds, peak KiB, requests sent.
int MeasureProcess(const Mode& mode, const std::string& dir, int port, const std::string& table) {
    // db::Session() gives the session object this process shares. The remote settings are set only
    // for remote modes, and always before SetActive(true).
    db::TTabulaSession& session = db::Session();
    long requests = 0;
    if (mode.remote) {
        session.SetSessionType(db::stRemote);
        session.SetRemoteAddress("127.0.0.1");
        session.SetRemotePort(port);
        session.SetRemoteUser(kUser);
        session.SetRemotePassword(kPassword);
        session.SetRemoteEncryption(mode.encrypt);
        session.SetRemoteCompression(mode.compression);
        session.SetRemoteTrace(true);
        // Tracing is on only to count requests, one per record of kind trRequest. The lambda holds
        // requests by reference, which is why the handler is cleared before this function returns.
        session.OnRemoteTrace = [&requests](db::TTabulaSession&, const db::TTraceRecord& record) {
            if (record.Kind == db::trRequest) ++requests;
        };
    }
    session.SetActive(true);
    const auto start = Clock::now();
    double openSeconds = 0;
    long count = 0;
    std::size_t characters = 0;
    {
        db::TTabulaQuery query;
        query.SetBlockReadSize(kBlockReadSize);
        // GLOBAL is the database name that Server writes into server.ini, mapped there to dir. The
        // local mode opens dir directly.
        query.SetDatabaseName(mode.remote ? std::string("GLOBAL") : dir);
        query.AddSQL("SELECT KLANTNUMMER, BTWNUMMER FROM " + table);
        query.Open();
        // Time from start until Open returns. It is part of seconds, not added to it.
        openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        db::TField& number = query.FieldNamed("KLANTNUMMER");
        db::TField& vat = query.FieldNamed("BTWNUMMER");
        for (; !query.AtEnd(); query.Next()) {
            // Both fields are turned into text for every row so that the rows are really read.
            // characters feeds the guard on the printed count.
            characters += number.AsString().size() + vat.AsString().size();
            ++count;
        }
        query.Close();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long peak = bench::PeakRssKiB();
    session.SetActive(false);
    // Dropped so the shared session holds no reference to requests once it goes out of scope.
    session.OnRemoteTrace = nullptr;
    // Five numbers in the order Run reads them back. If no field text was seen, the row count is
    // printed as 0, which main treats as a failed run.
    std::cout << (characters > 0 ? count : 0) << " " << seconds << " " << peak << " " << requests << " " << openSeconds << "\n";
    return 0;
}

// One child's report. The defaults, 1e9 seconds and 0 records, lose every best-of comparison and
// fail the record check.
struct Measure {
    long records = 0;
    double seconds = 1e9;
    long rssKiB = 0;
    long requests = 0;
    double openSeconds = 0;  // of seconds: until the query was open (the server runs the SELECT then)
};

// Runs one measurement in a child of this executable through the shell and parses its stdout back
// from measure.result. A non-zero exit gives Measure{}. Every call overwrites the same file, so
// calls must not overlap.
Measure Run(const std::string& self, int modeIndex, const std::string& dir, int port,
            const std::string& table = "WINKEL") {
    const std::string out = dir + "measure.result";
    const std::string command = "'" + self + "' --measure " + std::to_string(modeIndex) + " '" + dir + "' " +
                                std::to_string(port) + " " + table + " > '" + out + "'";
    Measure m;
    if (std::system(command.c_str()) != 0) return Measure{};
    std::ifstream(out) >> m.records >> m.seconds >> m.rssKiB >> m.requests >> m.openSeconds;
    return m;
}

// tabula-server from the same folder, serving dir as GLOBAL on a free
// loopback port; stopped by its destructor.
class Server {
public:
    // The config binds the server to loopback, adds the single user and maps GLOBAL to dir. The
    // server is then started with port 0, and the port it uses is learned from its log.
    Server(const std::string& program, const std::string& dir) : log_(dir + "server.log") {
        const std::string config = dir + "server.ini";
        std::ofstream(config) << "[Server]\nAddress=127.0.0.1\n[Users]\n" << kUser << "=" << kPassword
                              << "\n[Databases]\nGLOBAL=" << dir << "\n";
        std::filesystem::remove(log_);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child's standard error becomes the log the constructor searches. Exit 126 means
            // the log could not be set up; exit 127 means exec failed.
            const int err = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::dup2(err, 2) < 0) ::_exit(126);
            ::execl(program.c_str(), program.c_str(), "--config", config.c_str(), "--port", "0",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 1000 && pid_ > 0 && port_ == 0; ++i) {
            std::ifstream in(log_);
            std::stringstream text;
            text << in.rdbuf();
            const std::string log = text.str();
            const std::size_t at = log.find("listening on ");
            // The line counts only once its newline has arrived, so a half-written port is never
            // parsed.
            const std::size_t end = at == std::string::npos ? at : log.find('\n', at);
            if (end != std::string::npos) port_ = std::stoi(log.substr(log.rfind(':', end) + 1));
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Stops the server with SIGTERM and reaps it. Nothing is done when the fork failed.
    ~Server() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    int Port() const { return port_; }

private:
    std::string log_;
    pid_t pid_ = -1;
    // Stays 0 until the listening line is read; main treats 0 as a server that did not start.
    int port_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The child form is --measure, mode index, directory, port and table, as Run builds it. An
    // out-of-range mode exits with 2, which Run turns into Measure{}.
    if (argc == 6 && std::string(argv[1]) == "--measure") {
        const int mode = std::atoi(argv[2]);
        if (mode < 0 || mode >= static_cast<int>(std::size(kModes))) return 2;
        return MeasureProcess(kModes[mode], argv[3], std::atoi(argv[4]), argv[5]);
    }
    std::string dir = argc > 1 ? argv[1] : "/tmp/remote_query_bench";
    // Every path below is dir with a file name appended, so dir must end in '/'.
    if (dir.back() != '/') dir += '/';
    std::filesystem::create_directories(dir);
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");

    std::cout << "preparing WINKEL with " << kRecords << " records in " << dir << " (kept for reruns)\n";
    bench::CreateCustomerTable(dir, "WINKEL", kRecords);
    bench::CreateCustomerTable(dir, "WINKEL5", kRecords / 5);
    Server server((self.parent_path() / "tabula-server").string(), dir);
    if (server.Port() == 0) {
        std::cerr << "tabula-server did not start; see " << dir << "server.log\n";
        return 1;
    }
    // One untimed local run; its result is ignored.
    Run(self, 0, dir, server.Port());  // warm the page cache

    // Alternating runs, best of 5 each, so every mode sees the same machine.
    constexpr int kRuns = 5;
    // Every slot starts at 1e9 seconds, so the first successful run of each mode replaces it.
    Measure best[std::size(kModes)];
    // Modes are interleaved within each round, so a slow spell of the machine hits every mode
    // alike.
    for (int i = 0; i < kRuns; ++i) {
        for (std::size_t m = 0; m < std::size(kModes); ++m) {
            const Measure r = Run(self, static_cast<int>(m), dir, server.Port());
            if (r.records != kRecords) {
                std::cerr << kModes[m].name << ": a run did not see every record (" << r.records << ")\n";
                return 1;
            }
            if (r.seconds < best[m].seconds) best[m] = r;
        }
    }
    std::cout << "SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL, " << kRecords << " rows read to the end, block read size "
              << kBlockReadSize << ", best of " << kRuns << "\n";
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        // Rows per second is records over seconds, e.g. 100,000 rows in 0.5 s gives 200,000. The
        // ratio divides by the local best.
        std::cout << "  " << kModes[m].name << ": " << best[m].seconds * 1000 << " ms (open " << best[m].openSeconds * 1000 << " ms), "
                  << static_cast<long>(best[m].records / best[m].seconds) << " rows/s, ratio to local "
                  << best[m].seconds / best[0].seconds << ", " << best[m].requests << " requests, client peak RSS "
                  << best[m].rssKiB << " KiB\n";
    }
    // Whether the client's memory grows with the result: the same reads over
    // a fifth of the rows.
    std::cout << "client peak RSS over " << kRecords / 5 << " / " << kRecords << " rows:";
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        // These WINKEL5 runs are single and unchecked; a failed one prints 0 KiB.
        const Measure small = Run(self, static_cast<int>(m), dir, server.Port(), "WINKEL5");
        std::cout << (m == 0 ? " " : ", ") << kModes[m].name << " " << small.rssKiB << " / " << best[m].rssKiB
                  << " KiB";
    }
    std::cout << "\n";
    // Plain server time over local time, e.g. 0.9 s against 0.3 s gives 3, which still counts as
    // met.
    const double ratio = best[1].seconds / best[0].seconds;
    std::cout << "ratio server (plain) / local " << ratio << " (goal: at most 3) -> "
              << (ratio <= 3 ? "met" : "NOT met") << "\n";
    return 0;
}
