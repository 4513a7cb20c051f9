#include "server_log.h"

#include <cstdio>
#include <mutex>

#include "base/cp1252.h"
#include "base/date_time.h"
#include "platform/local_clock.h"

namespace tabula_server {

void LogLine(const std::string& text) {
    static std::mutex mutex;
    const base::TDateTime now = platform::NowLocal();
    const base::DateParts d = base::DecodeDate(now);
    const base::TimeParts t = base::DecodeTime(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", d.year, d.month, d.day, t.hour, t.minute,
                  t.second);
    std::string line = stamp + base::Cp1252ToUtf8(text) + "\n";
    const std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tabula_server
