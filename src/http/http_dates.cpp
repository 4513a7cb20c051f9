/*
 * Reads header dates in the RFC 1123, RFC 850 and asctime forms and writes the RFC 1123 form.
 * ParseDateAndTime drops an optional leading day name, reads day, month and year in either order
 * with '-' or ' ' as separator, then an optional time with AM or PM, and hands back the zone text.
 * ZoneOffset turns a numeric zone into days, and GMTToLocalDateTime subtracts it and adds the
 * system's UTC offset from OffsetFromUTC.
 */
#include "http/http_dates.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/format.h"
#include "base/text.h"
#include "http/net_exceptions.h"
#include "http/number_text.h"
#include "platform/environment.h"

namespace http {
namespace {

// Upper-case names for matching; a day name is matched on the first three letters of the text
// only, so "Sunday," in the RFC 850 form matches too.
constexpr const char* kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr const char* kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Mixed-case names for writing; both day tables start at Sunday, and DateTimeGMTToHttpStr indexes
// them with DayOfWeek minus one.
constexpr const char* kDayNamesWritten[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNamesWritten[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text before sep (all of it when absent); text keeps what follows.
std::string Fetch(std::string& text, char sep) {
    const auto at = text.find(sep);
    std::string head = text.substr(0, at);
    // When sep is absent the text empties, so later Fetch calls on it return empty words.
    text = at == std::string::npos ? std::string() : text.substr(at + 1);
    return head;
}

// 1 to 12 for a month name, 0 otherwise.
int MonthOf(const std::string& word) {
    // The comparison ignores case but is exact: "November" gives 0, and only the three-letter form
    // counts.
    const std::string upper = base::UpperCase(word);
    for (int i = 0; i < 12; ++i)
        if (upper == kMonthNames[i]) return i + 1;
    return 0;
}

int NumberOr(const std::string& text, int fallback) {
    // Surrounding blanks are trimmed; text that is no decimal number yields fallback.
    const auto v = TryParseDecimal32(base::Trim(text));
    return v ? *v : fallback;
}

// Steps up to the zone: the date and time as written, or nothing when the
// text names no possible date or time. rest receives the zone text.
std::optional<base::TDateTime> ParseDateAndTime(std::string text, std::string& rest) {
    if (text.size() >= 3) {
        const std::string head = base::UpperCase(text.substr(0, 3));
        for (const char* day : kDayNames) {
            if (head != day) continue;
            // A comma glued to the next word, as in "Sun,06 Nov", gets a space inserted so that
            // the Fetch below drops only the day name.
            if (text.size() > 4 && text[3] == ',' && text[4] != ' ') text = text.substr(0, 4) + " " + text.substr(4);
            Fetch(text, ' ');
            text = base::TrimLeft(text);
            break;
        }
    }
    const auto dash = text.find('-');
    const auto space = text.find(' ');
    // '-' is the separator only when the first dash is not the first character and comes before
    // the first space: "06-Nov-94 08:49:37" gives '-', "06 Nov 1994 08:49:37" gives ' '.
    const char sep = dash != std::string::npos && dash >= 1 && dash < space ? '-' : ' ';

    int day = 0, month = 0;
    const std::string first = Fetch(text, sep);
    text = base::TrimLeft(text);
    // Month first is the asctime order ("Nov 6 ..."), day first is the order of the other two
    // forms; a missing day number defaults to 1.
    if (MonthOf(first) != 0) {
        month = MonthOf(first);
        day = NumberOr(Fetch(text, sep), 1);
    } else {
        day = NumberOr(first, 1);
        month = MonthOf(Fetch(text, sep));
    }
    text = base::TrimLeft(text);

    const std::string yearWord = Fetch(text, ' ');
    int year = NumberOr(yearWord, 1900);
    // In the asctime form the year follows the time: for "08:49:37 1994" yearWord is the time,
    // which is no number, so the year comes from the remainder and the time text is put back for
    // the steps below.
    if (year == 1900) {
        year = NumberOr(text, 1900);
        text = yearWord;
    }
    // Two-digit years pivot at 80: "79" gives 2079, "94" gives 1994.
    if (year < 80) year += 2000;
    else if (year < 100) year += 1900;

    // An impossible date such as 31 Feb ends the parse with nothing.
    auto date = base::TryEncodeDate(year, month, day);
    if (!date) return std::nullopt;
    base::TDateTime result = *date;

    bool am = false, pm = false;
    const std::string upper = base::UpperCase(text);
    // Only the first AM or PM is taken, and it is removed from the text before the time is read.
    if (const auto at = upper.find("AM"); at != std::string::npos) {
        am = true;
        text.erase(at, 2);
    } else if (const auto at2 = upper.find("PM"); at2 != std::string::npos) {
        pm = true;
        text.erase(at2, 2);
    }
    if (text.find(':') != std::string::npos) {
        text = base::TrimLeft(text);
        std::string time = Fetch(text, ' ');
        int hour = NumberOr(Fetch(time, ':'), 0);
        const int minute = NumberOr(Fetch(time, ':'), 0);
        const int second = NumberOr(time, 0);
        // 12 AM becomes hour 0, and 1 PM to 11 PM gain 12; 12 PM stays 12.
        if (am && hour == 12) hour = 0;
        if (pm && hour < 12) hour += 12;
        const auto t = base::TryEncodeTime(hour, minute, second, 0);
        if (!t) return std::nullopt;
        result += *t;
    }
    // What remains, such as "GMT" or "+0200", is the zone.
    rest = base::Trim(text);
    return result;
}

// A numeric zone "+hhmm" or "-hhmm" in days, to be subtracted.
base::TDateTime ZoneOffset(const std::string& zone) {
    // Named zones such as "GMT" are too short and give 0; "+0200" gives two hours, which the
    // caller subtracts to reach UTC.
    if (zone.size() <= 4 || (zone[0] != '+' && zone[0] != '-')) return 0;
    const auto hours = TryParseDecimal32(zone.substr(1, 2), false);
    const auto minutes = TryParseDecimal32(zone.substr(3, 2), false);
    if (!hours || !minutes) return 0;
    const auto t = base::TryEncodeTime(*hours, *minutes, 0, 0);
    if (!t) return 0;
    return zone[0] == '+' ? *t : -*t;
}

}  // namespace

std::string DateTimeGMTToHttpStr(base::TDateTime value) {
    const base::DateParts d = base::DecodeDate(value);
    const base::TimeParts t = base::DecodeTime(value);
    const std::string time = base::Format("%.2d:%.2d:%.2d", {t.hour, t.minute, t.second});
    return base::Format("%s, %.2d %s %.4d %s %s",
                        {kDayNamesWritten[base::DayOfWeek(value) - 1], d.day, kMonthNamesWritten[d.month - 1],
                         d.year, time, "GMT"});
}

base::TDateTime OffsetFromUTC() {
    const std::optional<std::int64_t> seconds = platform::SystemEnvironment().UtcOffsetSeconds();
    if (!seconds) throw ENetFailedToRetreiveTimeZoneInfo();
    // Seconds become a fraction of a day: 3600 gives 1/24.
    return static_cast<double>(*seconds) / 86400.0;
}

base::TDateTime NowLocal() { return base::NowUtc() + OffsetFromUTC(); }

base::TDateTime GMTToLocalDateTime(const std::string& text) {
    const std::string trimmed = base::Trim(text);
    if (trimmed.empty()) return 0;
    std::string zone;
    base::TDateTime value = 0;
    // Subtracting the zone gives UTC and adding OffsetFromUTC gives local time: "06 Nov 1994
    // 10:49:37 +0200" becomes 08:49:37 UTC plus the local offset.
    if (const auto parsed = ParseDateAndTime(trimmed, zone)) value = *parsed - ZoneOffset(zone);
    return value + OffsetFromUTC();
}

}  // namespace http
