// The run-time's date-time: days since 1899-12-30 as a double, the time of
// day as its fraction.
#pragma once

#include <cstdint>
#include <optional>

namespace base {

using TDateTime = double;

struct DateParts { int year = 0, month = 0, day = 0; };
struct TimeParts { int hour = 0, minute = 0, second = 0, millisecond = 0; };

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Return nothing for a date or time outside the calendar's range.
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int millisecond);

DateParts DecodeDate(TDateTime value);
TimeParts DecodeTime(TDateTime value);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime value);

// Coordinated universal time from the system clock.
TDateTime NowUtc();
// Seconds since 1970-01-01 00:00:00 and back.
TDateTime UnixToDateTime(std::int64_t seconds);
std::int64_t DateTimeToUnix(TDateTime value);

}  // namespace base
