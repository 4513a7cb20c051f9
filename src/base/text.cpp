/*
 * Provides 8-bit text helpers whose case rules touch only ASCII letters, plus integer parsing.
 * Parsing happens in two steps: ParseInteger reads blanks, sign, radix prefix and digits into a
 * 64-bit magnitude, and ToSigned then checks that magnitude against the target width and applies
 * the sign. The 32-bit and 64-bit conversions share both steps.
 */
#include "base/text.h"

#include <limits>
#include <type_traits>

namespace base {

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
    return std::string(s.substr(0, n));
}

char UpCaseChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpCaseChar(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The mapped bytes are compared as unsigned, so bytes above 127 sort after the letters.
        // The result is the first differing byte's difference, or else the length difference, so
        // "ab" against "ABC" is -1.
        const int ca = static_cast<unsigned char>(UpCaseChar(a[i]));
        const int cb = static_cast<unsigned char>(UpCaseChar(b[i]));
        if (ca != cb) return ca - cb;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(std::string_view a, std::string_view b) {
    // Checking the lengths first avoids the byte comparison when sizes differ.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::size_t Pos(std::string_view needle, std::string_view haystack) { return haystack.find(needle); }

std::string IntToStr(std::int64_t v) { return std::to_string(v); }

namespace {

struct ParsedInteger {
    bool negative = false;
    bool hex = false;
    std::uint64_t magnitude = 0;
};

// Sign, radix and digits of an integer text; nothing when it is not one or
// its digits do not fit 64 bits.
std::optional<ParsedInteger> ParseInteger(std::string_view s) {
    ParsedInteger p;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) p.negative = s[i++] == '-';
    // The sign comes before the prefix, so "-$10" parses as negative 0x10, which is -16.
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        p.hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        p.hex = true;
        i += 2;
    }
    // A text that is empty after the sign and prefix, such as "-" or "$", is rejected.
    if (i >= s.size()) return std::nullopt;
    const unsigned radix = p.hex ? 16 : 10;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (p.hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (p.hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // Rejects a digit that would take the magnitude past the 64-bit unsigned maximum, before
        // the multiplication happens.
        if (p.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / radix) return std::nullopt;
        p.magnitude = p.magnitude * radix + digit;
    }
    return p;
}

// Applies the sign to a magnitude whose bit pattern (hexadecimal digits) or
// value (decimal digits) must fit the given number of bits.
template <typename Int>
std::optional<Int> ToSigned(const ParsedInteger& p) {
    using UInt = std::make_unsigned_t<Int>;
    UInt bits;
    if (p.hex) {
        // Hexadecimal digits spell a bit pattern: "$FFFFFFFF" is -1.
        if (p.magnitude > std::numeric_limits<UInt>::max()) return std::nullopt;
        bits = static_cast<UInt>(p.magnitude);
    } else {
        // A negative decimal may go one past the maximum. For 32 bits, "-2147483648" is accepted
        // and "2147483648" is rejected.
        const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) + (p.negative ? 1 : 0);
        if (p.magnitude > limit) return std::nullopt;
        bits = static_cast<UInt>(p.magnitude);
    }
    // Negation is done in unsigned arithmetic, so "-$1" gives bits 0xFFFFFFFF for 32 bits, which
    // is -1.
    if (p.negative) bits = static_cast<UInt>(UInt{0} - bits);
    return static_cast<Int>(bits);
}

}  // namespace

std::optional<std::int64_t> TryStrToInt64(std::string_view s) {
    const auto p = ParseInteger(s);
    return p ? ToSigned<std::int64_t>(*p) : std::nullopt;
}

std::optional<std::int32_t> TryStrToInt(std::string_view s) {
    const auto p = ParseInteger(s);
    return p ? ToSigned<std::int32_t>(*p) : std::nullopt;
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t defaultValue) {
    const auto v = TryStrToInt(s);
    return v ? *v : defaultValue;
}

}  // namespace base
