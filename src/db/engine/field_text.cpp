/*
 * Converts field values between their stored bytes and a canonical text, in both directions, and
 * validates the minimum, maximum and default texts of fields. FieldValueToText and
 * FieldValueFromText switch on the field type and hand each type to a codec: native-order integers
 * and doubles, day numbers, milliseconds since midnight, timestamps as milliseconds on the
 * day-number scale, packed BCD, hex for byte fields and little-endian UTF-16 for wide strings. The
 * timestamp codec joins the date and time codecs with one blank. ValidateValueText builds a
 * throwaway field definition so that its numeric checks reuse FieldValueFromText.
 */
#include "db/engine/field_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/cp1252.h"
#include "base/date_time.h"
#include "base/format.h"
#include "base/text.h"

namespace db {
namespace {

// DateText and ParseDateText shift by this day number because base::DecodeDate and
// base::TryEncodeDate count from it as zero; the upper bound is the last day PossibleDay accepts.
constexpr std::int32_t kDayOf1899_12_30 = 693594;
constexpr std::int32_t kDayOf9999_12_31 = 3652059;
// A timestamp is its day number times this, plus the milliseconds of its time of day, held in a
// double.
constexpr double kMillisecondsPerDay = 86400000.0;

// Raw native-order bytes of a value, the form FieldValueFromText returns for fixed-size types.
template <typename T>
std::string Bytes(T v) {
    std::string s(sizeof(T), '\0');
    std::memcpy(s.data(), &v, sizeof(T));
    return s;
}

template <typename T>
T FromBytes(const std::string& s) {
    // Copies at most sizeof(T) bytes; a shorter buffer leaves the rest zero, so empty data reads
    // as 0.
    T v{};
    std::memcpy(&v, s.data(), std::min(sizeof(T), s.size()));
    return v;
}

// Decimal digits with an optional leading "-": the canonical integer text.
std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t lo, std::int64_t hi) {
    const std::string t = base::Trim(text);
    std::int64_t v = 0;
    const char* end = t.data() + t.size();
    // std::from_chars takes a leading '-' but no '+' and no blanks, and the r.ptr test refuses
    // trailing characters, so "4x" fails; the range test gives each integer type its own limits.
    const auto r = std::from_chars(t.data(), end, v);
    if (t.empty() || r.ec != std::errc() || r.ptr != end || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> ParseFloat(const std::string& text) {
    const std::string t = base::Trim(text);
    double v = 0;
    const char* end = t.data() + t.size();
    // std::from_chars also reads "inf" and "nan"; the finiteness test refuses them, and an
    // out-of-range literal fails through r.ec.
    const auto r = std::from_chars(t.data(), end, v);
    if (t.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string FloatText(double v) {
    char buf[64];
    // General format with 15 significant digits: 0.1 prints as "0.1" and 1e20 as "1e+20".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

std::optional<double> ParseTimestampText(const std::string& text) {
    const std::string t = base::Trim(text);
    // Splits at the first blank; with no blank the text is a date alone at midnight. Example:
    // "2024-03-01 13:05" gives that day number times 86400000 plus 47100000.
    const std::size_t blank = t.find(' ');
    const auto day = ParseDateText(blank == std::string::npos ? t : t.substr(0, blank));
    if (!day) return std::nullopt;
    std::int32_t ms = 0;
    if (blank != std::string::npos) {
        const auto time = ParseTimeText(t.substr(blank + 1));
        if (!time) return std::nullopt;
        ms = *time;
    }
    return *day * kMillisecondsPerDay + ms;
}

// Accepts 1 through kDayOf9999_12_31, fractional values included.
bool PossibleDay(double dayNumber) { return dayNumber >= 1 && dayNumber <= kDayOf9999_12_31; }

std::string TimestampText(double value) {
    // Flooring keeps the remainder a time within that day, also for values below zero. Example:
    // 693595 days plus 3600000 ms prints the date of day 693595 followed by " 01:00".
    const double day = std::floor(value / kMillisecondsPerDay);
    if (!PossibleDay(day)) return kInvalidDateText;  // NaN fails the test too
    const double ms = value - day * kMillisecondsPerDay;
    return DateText(static_cast<std::int32_t>(day)) + " " + TimeText(static_cast<std::int32_t>(ms));
}

// Adds one to the decimal number made of the first count digits.
void IncrementDigits(std::string& digits, std::size_t count) {
    // Carries from the right: "1299" with count 4 becomes "1300". When every counted digit is 9,
    // they all turn to 0 and a "1" is inserted in front, so "999" becomes "1000" and the string
    // grows by one character.
    std::size_t i = count;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) ++digits[i - 1];
    else digits.insert(digits.begin(), '1');
}

// BCD: byte 0 precision, byte 1 sign (bit 7) and scale (low 6 bits), then
// the digits two per byte, first digit in the high nibble.
constexpr int kBcdSize = 34;
// Cap on the precision byte that BcdToText honours, which keeps its nibble reads inside the 34
// bytes: 64 digits fill bytes 2 to 33.
constexpr int kBcdMaxDigits = 64;

std::optional<std::string> BcdFromText(const std::string& text, int decimals) {
    std::string t = base::Trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    std::string whole, fraction;
    // Either '.' or ',' starts the fraction. A second separator stays in the fraction and fails
    // the digit test, and a lone "." leaves both parts empty and is refused.
    const std::size_t dot = t.find_first_of(".,");
    whole = t.substr(0, dot);
    if (dot != std::string::npos) fraction = t.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (char c : whole + fraction)
        if (c < '0' || c > '9') return std::nullopt;
    // A fixed-point number with 4 decimals, written with the field's scale.
    const int scale = std::min(std::max(decimals, 0), 32);
    // Padding to five fraction digits gives the rounding step a fifth digit to read even for "7";
    // digits then holds the value times 10000.
    fraction.resize(std::max<std::size_t>(fraction.size(), 5), '0');
    std::string digits = whole + fraction.substr(0, 4);
    if (fraction[4] >= '5') IncrementDigits(digits, digits.size());  // round half up on the fifth decimal
    // For "12.345" with two decimals, digits is "123450" and the digit at index 4 is '5', so the
    // first four become "1235" and the last two are zeroed: "123500", i.e. 12.35. For "9.5" with
    // no decimals the carry inserts a digit, "95000" becomes "105000" then "100000"; zeroing
    // counts from the end, so the result is 10.
    if (scale < 4 && digits[digits.size() - 4 + scale] >= '5') {  // round half up to the field's scale
        const std::size_t keep = digits.size() - 4 + scale;
        IncrementDigits(digits, keep);
        std::fill(digits.end() - (4 - scale), digits.end(), '0');
    }
    std::string fixedFraction = digits.substr(digits.size() - 4);
    std::string fixedWhole = digits.substr(0, digits.size() - 4);
    while (fixedWhole.size() > 1 && fixedWhole[0] == '0') fixedWhole.erase(0, 1);
    // Beyond four decimals the extra scale digits are zero-filled, since only four were kept;
    // below four, the zeroed tail is cut off.
    fixedFraction.resize(static_cast<std::size_t>(scale), '0');
    // The whole part and the scale digits must fit in 32 digit places, or the text is refused; the
    // value is then left-padded with zeros to exactly 32 digits.
    if (fixedWhole.size() + fixedFraction.size() > 32) {
        if (fixedWhole.size() > 32 - fixedFraction.size()) return std::nullopt;
    }
    std::string all = std::string(32 - fixedWhole.size() - fixedFraction.size(), '0') + fixedWhole + fixedFraction;
    std::string out(kBcdSize, '\0');
    // The precision byte is 32, and the 32 digits fill bytes 2 to 17; bytes 18 to 33 stay zero.
    out[0] = 32;
    // The sign bit is set only when some digit is non-zero, so "-0" and "-0.00001" store as plain
    // zero.
    out[1] = static_cast<char>((negative && all.find_first_not_of('0') != std::string::npos ? 0x80 : 0) | scale);
    for (int i = 0; i < 32; ++i) {
        const int d = all[i] - '0';
        out[2 + i / 2] = static_cast<char>(static_cast<unsigned char>(out[2 + i / 2]) | (i % 2 == 0 ? d << 4 : d));
    }
    return out;
}

std::string BcdToText(const std::string& data) {
    // Data shorter than the 34-byte layout reads as "0".
    if (data.size() < kBcdSize) return "0";
    const int precision = std::min<int>(static_cast<unsigned char>(data[0]), kBcdMaxDigits);
    // Clamping the scale to the precision keeps the whole part's length from going negative;
    // nibbles above 9 read as 0 below.
    const int scale = std::min(static_cast<unsigned char>(data[1]) & 0x3F, precision);
    const bool negative = (static_cast<unsigned char>(data[1]) & 0x80) != 0;
    std::string digits;
    for (int i = 0; i < precision; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[2 + i / 2]);
        const int d = i % 2 == 0 ? b >> 4 : b & 0x0F;
        digits += static_cast<char>('0' + (d > 9 ? 0 : d));
    }
    std::string whole = digits.substr(0, static_cast<std::size_t>(precision - scale));
    std::string fraction = digits.substr(static_cast<std::size_t>(precision - scale));
    // Round to 4 decimals.
    fraction.resize(std::max<std::size_t>(fraction.size(), 5), '0');
    std::string fixed = (whole.empty() ? "0" : whole) + fraction.substr(0, 4);
    if (fraction[4] >= '5') IncrementDigits(fixed, fixed.size());
    whole = fixed.substr(0, fixed.size() - 4);
    fraction = fixed.substr(fixed.size() - 4);
    while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = fraction.empty() ? whole : whole + "." + fraction;
    if (negative && text != "0") text = "-" + text;
    return text;
}

std::string HexText(const std::string& data) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::optional<std::string> ParseHex(const std::string& text, std::size_t limit) {
    const std::string t = base::Trim(text);
    // Needs an even digit count and at most limit bytes. Each pair goes through base-16
    // std::from_chars, which takes either case but no sign, and the ptr test refuses a pair like
    // "4g". The result is zero-padded to limit, so empty text gives limit zero bytes.
    if (t.size() % 2 != 0 || t.size() / 2 > limit) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < t.size(); i += 2) {
        unsigned v = 0;
        const auto r = std::from_chars(t.data() + i, t.data() + i + 2, v, 16);
        if (r.ec != std::errc() || r.ptr != t.data() + i + 2) return std::nullopt;
        out += static_cast<char>(v);
    }
    out.resize(limit, '\0');
    return out;
}

// Wide strings hold UTF-16 code units; the program's text is Windows-1252.
// A character the code page lacks (a surrogate pair is one) reads as "?".
std::string WideToText(const std::string& data) {
    std::string out;
    // A unit is read little-endian from a byte pair.
    auto unitAt = [&](std::size_t i) -> char32_t {
        return static_cast<unsigned char>(data[i]) | static_cast<unsigned char>(data[i + 1]) << 8;
    };
    // An odd trailing byte is ignored, and a zero unit ends the text.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char32_t unit = unitAt(i);
        if (unit == 0) break;
        // A high surrogate counts as a pair only when a low surrogate follows within the data; the
        // pair uses four bytes and yields one character, while a lone surrogate goes to the
        // code-page mapping like any other unit.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 3 < data.size() && unitAt(i + 2) >= 0xDC00 &&
                          unitAt(i + 2) <= 0xDFFF;
        if (pair) i += 2;
        out += pair ? '?' : base::Cp1252FromCodePoint(unit);
    }
    return out;
}

std::string TextToWide(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        // One UTF-16 unit per byte, low byte first to match WideToText; no terminating zero unit
        // is appended.
        const char16_t unit = base::Cp1252ToUtf16(c);
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

}  // namespace

std::string DateText(std::int32_t dayNumber) {
    // Day numbers out of range, among them the 0 that empty data reads as, print kInvalidDateText;
    // otherwise the year is padded to four digits and the month and day to two.
    if (!PossibleDay(dayNumber)) return kInvalidDateText;
    const base::DateParts p = base::DecodeDate(static_cast<double>(dayNumber - kDayOf1899_12_30));
    return base::Format("%.4d-%.2d-%.2d", {p.year, p.month, p.day});
}

std::optional<std::int32_t> ParseDateText(const std::string& text) {
    const std::string t = base::Trim(text);
    // Only the first two '-' split the text, so a signed year cannot be written, and a further '-'
    // makes the day part fail ParseInteger. The part ranges catch values like month 13, and
    // base::TryEncodeDate decides whether the day exists in that month.
    const std::size_t first = t.find('-');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = t.find('-', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const auto y = ParseInteger(t.substr(0, first), 1, 9999);
    const auto m = ParseInteger(t.substr(first + 1, second - first - 1), 1, 12);
    const auto d = ParseInteger(t.substr(second + 1), 1, 31);
    if (!y || !m || !d) return std::nullopt;
    const auto date = base::TryEncodeDate(static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d));
    if (!date) return std::nullopt;
    return static_cast<std::int32_t>(*date) + kDayOf1899_12_30;
}

std::string TimeText(std::int32_t ms, bool twelveHour) {
    // Negative input is treated as midnight, and hours wrap modulo 24.
    if (ms < 0) ms = 0;
    int hour = ms / 3600000 % 24;
    const int minute = ms / 60000 % 60, second = ms / 1000 % 60, milli = ms % 1000;
    const char* suffix = "";
    // The twelve-hour form shows hour 0 as 12 AM and hour 13 as 1 PM.
    if (twelveHour) {
        suffix = hour < 12 ? " AM" : " PM";
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    std::string text = base::Format("%.2d:%.2d", {hour, minute});
    // Seconds appear only when non-zero, and milliseconds only after seconds, unpadded: 45296007
    // prints as "12:34:56.7", which ParseTimeText reads back as 7 ms, and 45240000 prints as
    // "12:34".
    if (second != 0) {
        text += base::Format(":%.2d", {second});
        if (milli != 0) text += "." + base::IntToStr(milli);
    }
    return text + suffix;
}

std::optional<std::int32_t> ParseTimeText(const std::string& text) {
    std::string t = base::UpperCase(base::Trim(text));
    int shift = -1;  // -1: 24-hour form, 0: AM, 12: PM
    // Thanks to the uppercased copy, the marker matches in any case, with or without a blank
    // before it.
    if (t.size() >= 2 && (t.compare(t.size() - 2, 2, "AM") == 0 || t.compare(t.size() - 2, 2, "PM") == 0)) {
        shift = t[t.size() - 2] == 'P' ? 12 : 0;
        t = base::Trim(t.substr(0, t.size() - 2));
    }
    std::string parts[3];
    int count = 0;
    std::size_t start = 0;
    // Splits at colons into at most three parts; a third colon returns nothing, and text with no
    // colon fails the count test.
    while (count < 3) {
        const std::size_t colon = t.find(':', start);
        parts[count++] = t.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos) break;
        start = colon + 1;
        if (count == 3) return std::nullopt;
    }
    if (count < 2) return std::nullopt;
    auto hour = ParseInteger(parts[0], 0, 23);
    const auto minute = ParseInteger(parts[1], 0, 59);
    std::optional<std::int64_t> second = 0, milli = 0;
    if (count == 3) {
        const std::size_t dot = parts[2].find('.');
        second = ParseInteger(parts[2].substr(0, dot), 0, 59);
        // Milliseconds after the dot are read as a plain integer, so ".5" means 5 ms, matching
        // TimeText's unpadded output.
        if (dot != std::string::npos) milli = ParseInteger(parts[2].substr(dot + 1), 0, 999);
    }
    if (!hour || !minute || !second || !milli) return std::nullopt;
    // In the 12-hour form the hour must be 1 to 12; the modulo makes 12 AM hour 0 and 12 PM hour
    // 12, and 1 PM becomes 13.
    if (shift >= 0) {
        if (*hour < 1 || *hour > 12) return std::nullopt;
        hour = *hour % 12 + shift;
    }
    return static_cast<std::int32_t>(((*hour * 60 + *minute) * 60 + *second) * 1000 + *milli);
}

std::string FieldValueToText(const TFieldDefinition& field, const std::string& data) {
    switch (field.Type()) {
    case kTypeString:
        if (field.Subtype() == kSubtypeWideString) return WideToText(data);
        // Narrow strings end at the first zero byte of the data.
        return std::string(data.c_str());
    case kTypeDate: return DateText(FromBytes<std::int32_t>(data));
    case kTypeTime: return TimeText(FromBytes<std::int32_t>(data));
    case kTypeTimestamp: return TimestampText(FromBytes<double>(data));
    case kTypeBoolean: return FromBytes<std::uint16_t>(data) != 0 ? "True" : "False";
    case kTypeSmallInt: return base::IntToStr(FromBytes<std::int16_t>(data));
    case kTypeWord: return base::IntToStr(FromBytes<std::uint16_t>(data));
    case kTypeInteger: return base::IntToStr(FromBytes<std::int32_t>(data));
    case kTypeLargeInt: return base::IntToStr(FromBytes<std::int64_t>(data));
    case kTypeFloat: return FloatText(FromBytes<double>(data));
    case kTypeBCD: return BcdToText(data);
    // A BLOB's data prints as the 32-bit integer in its first four bytes.
    case kTypeBlob: return base::IntToStr(FromBytes<std::int32_t>(data));
    }
    return HexText(data);  // Bytes, VarBytes, RecordHash
}

std::optional<std::string> FieldValueFromText(const TFieldDefinition& field, const std::string& text) {
    switch (field.Type()) {
    case kTypeString:
        if (field.Subtype() == kSubtypeWideString) return TextToWide(text);
        return text;
    case kTypeDate:
        if (auto d = ParseDateText(text)) return Bytes<std::int32_t>(*d);
        return std::nullopt;
    case kTypeTime:
        if (auto t = ParseTimeText(text)) return Bytes<std::int32_t>(*t);
        return std::nullopt;
    case kTypeTimestamp:
        if (auto ts = ParseTimestampText(text)) return Bytes<double>(*ts);
        return std::nullopt;
    case kTypeBoolean: {
        const std::string t = base::Trim(text);
        if (base::SameText(t, "TRUE")) return Bytes<std::uint16_t>(1);
        if (base::SameText(t, "FALSE")) return Bytes<std::uint16_t>(0);
        return std::nullopt;
    }
    case kTypeSmallInt:
        // Each integer type parses within its own bounds, so the casts keep the value: "40000" is
        // refused for SmallInt but fits a Word.
        if (auto v = ParseInteger(text, INT16_MIN, INT16_MAX)) return Bytes<std::int16_t>(static_cast<std::int16_t>(*v));
        return std::nullopt;
    case kTypeWord:
        if (auto v = ParseInteger(text, 0, UINT16_MAX)) return Bytes<std::uint16_t>(static_cast<std::uint16_t>(*v));
        return std::nullopt;
    case kTypeInteger:
        if (auto v = ParseInteger(text, INT32_MIN, INT32_MAX)) return Bytes<std::int32_t>(static_cast<std::int32_t>(*v));
        return std::nullopt;
    case kTypeLargeInt:
        if (auto v = ParseInteger(text, INT64_MIN, INT64_MAX)) return Bytes<std::int64_t>(*v);
        return std::nullopt;
    case kTypeFloat:
        if (auto v = ParseFloat(text)) return Bytes<double>(*v);
        return std::nullopt;
    // The declared decimals become the BCD scale, which BcdFromText clamps to 0 through 32.
    case kTypeBCD: return BcdFromText(text, field.DeclaredDecimals());
    case kTypeBlob: return std::nullopt;
    case kTypeBytes:
    // The bytes are zero-padded to the field's physical width.
    case kTypeVarBytes: return ParseHex(text, static_cast<std::size_t>(field.PhysicalWidth()));
    }
    return std::nullopt;
}

bool ValidateValueText(const std::string& text, std::uint8_t type, std::uint8_t subtype) {
    if (text.empty()) return true;
    // The probe carries only type and subtype, which is what FieldValueFromText reads for the
    // boolean and integer types.
    TFieldDefinition probe;
    probe.SetType(type);
    probe.SetSubtype(subtype);
    switch (type) {
    case kTypeBlob: return false;
    case kTypeString:
    case kTypeBytes:
    // Any text passes for strings and byte fields; the hex content is not checked here.
    case kTypeVarBytes: return true;
    case kTypeDate: return base::SameText(text, "CURRENT_DATE") || ParseDateText(text).has_value();
    case kTypeTime: return base::SameText(text, "CURRENT_TIME") || ParseTimeText(text).has_value();
    case kTypeTimestamp:
        // A timestamp text may also be any of the three CURRENT_ keywords, or a time with no date.
        return base::SameText(text, "CURRENT_TIMESTAMP") || base::SameText(text, "CURRENT_DATE") ||
               base::SameText(text, "CURRENT_TIME") || ParseTimestampText(text).has_value() ||
               ParseTimeText(text).has_value();
    case kTypeBoolean: case kTypeSmallInt: case kTypeWord: case kTypeInteger:
    case kTypeLargeInt: case kTypeFloat: case kTypeBCD:
        return FieldValueFromText(probe, text).has_value();
    }
    return false;  // an unknown type takes no value text
}

}  // namespace db
