/*
 * Converts between calendar dates and times and the double date-time counted from 1899-12-30,
 * using the Gregorian rules back to year 1. It also converts to and from Unix seconds.
 */
#include "base/date_time.h"

#include <chrono>
#include <cmath>

namespace base {
namespace {

constexpr int kDaysTo1899_12_30 = 693594;  // days from 0001-01-01 to 1899-12-30
constexpr double kUnixEpoch = 25569.0;     // 1970-01-01 as a date-time
constexpr double kMsPerDay = 86400000.0;

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    int days = day;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    const int y = year - 1;
    // Adds the days before the start of year y+1. For 1899-12-30 this gives 30 + 334 + 692770 +
    // 474 - 18 + 4 = 693594, hence 0.
    days += y * 365 + y / 4 - y / 100 + y / 400;
    return static_cast<TDateTime>(days - kDaysTo1899_12_30);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return std::nullopt;
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

DateParts DecodeDate(TDateTime value) {
    // Days since 0001-01-01 (0 for that day), then the 400/100/4/1-year cycles.
    long days = static_cast<long>(std::floor(value)) + kDaysTo1899_12_30 - 1;
    DateParts p;
    if (days < 0) return p;
    long y = 1;
    y += (days / 146097) * 400; days %= 146097;
    // The last day of a 400-year cycle would give 4 centuries; capping at 3 keeps it as day 36524
    // of the last century, 31 December of a leap year. The 4-year cap below works the same way.
    long c = days / 36524; if (c == 4) c = 3; y += c * 100; days -= c * 36524;
    y += (days / 1461) * 4; days %= 1461;
    long a = days / 365; if (a == 4) a = 3; y += a; days -= a * 365;
    p.year = static_cast<int>(y);
    int m = 1;
    while (days >= DaysInMonth(p.year, m)) { days -= DaysInMonth(p.year, m); ++m; }
    p.month = m;
    p.day = static_cast<int>(days) + 1;
    return p;
}

TimeParts DecodeTime(TDateTime value) {
    // The fraction is taken as positive, so -1.25 and 1.25 both give 06:00.
    const double fraction = std::fabs(value - std::trunc(value));
    long ms = std::lround(fraction * kMsPerDay);
    // A fraction just below 1 can round up to a full day, so it is held at 23:59:59.999.
    if (ms >= 86400000) ms = 86399999;
    TimeParts t;
    t.millisecond = static_cast<int>(ms % 1000); ms /= 1000;
    t.second = static_cast<int>(ms % 60); ms /= 60;
    t.minute = static_cast<int>(ms % 60); ms /= 60;
    t.hour = static_cast<int>(ms);
    return t;
}

int DayOfWeek(TDateTime value) {
    // 1899-12-30 was a Saturday.
    const long days = static_cast<long>(std::floor(value));
    // The +7 keeps negative days non-negative: day 0 gives 7 (Saturday), day 1 gives 1 (Sunday)
    // and day -1 gives 6.
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime NowUtc() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return kUnixEpoch + static_cast<double>(ms) / kMsPerDay;
}

TDateTime UnixToDateTime(std::int64_t seconds) { return kUnixEpoch + static_cast<double>(seconds) / 86400.0; }

// Rounds to the nearest second, so 25570.5 gives 129600.
std::int64_t DateTimeToUnix(TDateTime value) { return std::llround((value - kUnixEpoch) * 86400.0); }

}  // namespace base
