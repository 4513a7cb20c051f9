/*
 * Writes log lines stamped with the local time, either to standard error or to a sink set by a
 * host program. One shared mutex makes each line go out whole.
 */
#include "server_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "base/cp1252.h"
#include "base/date_time.h"
#include "platform/local_clock.h"

namespace tabula_server {
namespace {

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void SetLogSink(std::function<void(const std::string& line)> sink) {
    const std::lock_guard<std::mutex> lock(LogMutex());
    Sink() = std::move(sink);
}

void LogLine(const std::string& text) {
    const base::TDateTime now = platform::NowLocal();
    const base::DateParts d = base::DecodeDate(now);
    const base::TimeParts t = base::DecodeTime(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", d.year, d.month, d.day, t.hour, t.minute,
                  t.second);
    // The stamp and the CP1252 to UTF-8 conversion are done before the lock, so the lock covers
    // only the output.
    std::string line = stamp + base::Cp1252ToUtf8(text) + "\n";
    const std::lock_guard<std::mutex> lock(LogMutex());
    if (Sink()) {
        // The sink runs under the lock, so lines never interleave. A sink that itself calls
        // LogLine would block on this same mutex.
        Sink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tabula_server
