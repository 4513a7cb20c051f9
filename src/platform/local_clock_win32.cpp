/*
 * Builds the local time from the fields of the system's local clock, falling back to UTC when they
 * form no valid date or time.
 */
#include "platform/local_clock.h"

#include <windows.h>

namespace platform {

base::TDateTime NowLocal() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    const auto date = base::TryEncodeDate(local.wYear, local.wMonth, local.wDay);
    const auto time = base::TryEncodeTime(local.wHour, local.wMinute, local.wSecond, local.wMilliseconds);
    if (!date || !time) return base::NowUtc();
    return *date + *time;
}

}  // namespace platform
