#include "platform/local_clock.h"

#include <ctime>

namespace platform {

base::TDateTime NowLocal() {
    std::timespec now{};
    std::tm local{};
    if (std::timespec_get(&now, TIME_UTC) != TIME_UTC || !localtime_r(&now.tv_sec, &local)) return base::NowUtc();
    const auto date = base::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second (60) is shown as the last second of its minute.
    const auto time = base::TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                                          static_cast<int>(now.tv_nsec / 1000000));
    if (!date || !time) return base::NowUtc();
    return *date + *time;
}

}  // namespace platform
