#include "base/text.h"

#include <limits>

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
        const int ca = static_cast<unsigned char>(UpCaseChar(a[i]));
        const int cb = static_cast<unsigned char>(UpCaseChar(b[i]));
        if (ca != cb) return ca - cb;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::size_t Pos(std::string_view needle, std::string_view haystack) { return haystack.find(needle); }

std::string IntToStr(std::int64_t v) { return std::to_string(v); }

std::optional<std::int64_t> TryStrToInt64(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int radix = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        radix = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        radix = 16;
        i += 2;
    }
    if (i >= s.size()) return std::nullopt;
    unsigned __int128 value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * radix + digit;
        if (value > static_cast<unsigned __int128>(std::numeric_limits<std::uint64_t>::max()))
            return std::nullopt;
    }
    // Hexadecimal texts may spell the two's complement of a negative number.
    if (radix == 16 && !negative) return static_cast<std::int64_t>(static_cast<std::uint64_t>(value));
    const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (value > limit) return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(value))
                    : static_cast<std::int64_t>(value);
}

std::optional<std::int32_t> TryStrToInt(std::string_view s) {
    const auto v = TryStrToInt64(s);
    if (!v) return std::nullopt;
    // Hexadecimal digits fill 32 bits as an unsigned pattern ("$FFFFFFFF" is -1).
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const bool hex = i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X' ||
                                      (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')));
    if (hex) {
        const bool negative = s.find('-') != std::string_view::npos && s.find('-') < i;
        const std::uint64_t magnitude = static_cast<std::uint64_t>(*v);
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
    }
    if (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t defaultValue) {
    const auto v = TryStrToInt(s);
    return v ? *v : defaultValue;
}

}  // namespace base
