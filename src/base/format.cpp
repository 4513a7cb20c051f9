/*
 * Fills a format text in the run-time's style. Each "%[index:][-][width][.precision]type" takes
 * the next argument, or the one at the index, and the types d, u, x, s and f each check the
 * argument's kind. Any mismatch, missing argument, trailing "%" or unknown type raises
 * EConvertError quoting the whole format.
 */
#include "base/format.h"

#include <cstdio>
#include <vector>

#include "base/exception.h"

namespace base {
namespace {

[[noreturn]] void Invalid(const std::string& format) {
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

// An unsigned value is reinterpreted as signed, so d, x and f accept both integer kinds.
bool AsSigned(const FormatArg::Value& v, std::int64_t& out) {
    if (auto p = std::get_if<std::int64_t>(&v)) { out = *p; return true; }
    if (auto p = std::get_if<std::uint64_t>(&v)) { out = static_cast<std::int64_t>(*p); return true; }
    return false;
}

std::string Digits(std::uint64_t magnitude, int base_, bool upper) {
    if (magnitude == 0) return "0";
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    // Digits are prepended, lowest first; for example, 255 in base 16 gives "FF".
    while (magnitude) { s.insert(s.begin(), set[magnitude % base_]); magnitude /= base_; }
    return s;
}

}  // namespace

std::string Format(const std::string& format, std::initializer_list<FormatArg> args) {
    const std::vector<FormatArg> list(args);
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n) {
        const char c = format[i];
        if (c != '%') { out += c; ++i; continue; }
        ++i;
        if (i >= n) Invalid(format);
        if (format[i] == '%') { out += '%'; ++i; continue; }

        // Optional argument index ("%1:s").
        std::size_t j = i;
        while (j < n && format[j] >= '0' && format[j] <= '9') ++j;
        if (j < n && format[j] == ':' && j > i) {
            // An explicit index also moves the sequence on, so "%1:s %s" uses arguments 1 and then
            // 2.
            next = std::stoul(format.substr(i, j - i));
            i = j + 1;
        }
        bool left = false;
        if (i < n && format[i] == '-') { left = true; ++i; }
        int width = -1;
        if (i < n && format[i] >= '0' && format[i] <= '9') {
            width = 0;
            while (i < n && format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
        }
        int precision = -1;
        if (i < n && format[i] == '.') {
            ++i;
            precision = 0;
            while (i < n && format[i] >= '0' && format[i] <= '9') precision = precision * 10 + (format[i++] - '0');
        }
        if (i >= n) Invalid(format);
        const char type = format[i++];
        if (next >= list.size()) Invalid(format);
        const FormatArg::Value& v = list[next++].value();

        std::string piece;
        switch (type) {
        case 'd': case 'D': case 'u': case 'U': {
            std::int64_t s;
            if (!AsSigned(v, s)) Invalid(format);
            bool negative = false;
            std::uint64_t magnitude;
            // %u takes a signed argument's low 32 bits, so -1 prints 4294967295; an unsigned
            // 64-bit argument prints whole.
            if (type == 'u' || type == 'U') {
                // The run-time takes a 32-bit argument for %u.
                magnitude = std::get_if<std::uint64_t>(&v) ? std::get<std::uint64_t>(v)
                                                           : static_cast<std::uint32_t>(s);
            } else if (std::get_if<std::uint64_t>(&v)) {
                magnitude = std::get<std::uint64_t>(v);
            } else {
                negative = s < 0;
                magnitude = negative ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
            }
            piece = Digits(magnitude, 10, false);
            // Precision pads the digits with zeros before the sign is added, so "%.3d" with -5
            // gives "-005".
            if (precision > 0 && static_cast<int>(piece.size()) < precision)
                piece.insert(0, precision - piece.size(), '0');
            if (negative) piece.insert(0, "-");
            break;
        }
        case 'x': case 'X': {
            std::int64_t s;
            if (!AsSigned(v, s)) Invalid(format);
            // Hex digits are always upper case. A negative value prints as its 64-bit two's
            // complement, so -1 gives sixteen F digits.
            piece = Digits(static_cast<std::uint64_t>(s), 16, true);
            if (precision > 0 && static_cast<int>(piece.size()) < precision)
                piece.insert(0, precision - piece.size(), '0');
            break;
        }
        case 's': case 'S': {
            auto p = std::get_if<std::string>(&v);
            if (!p) Invalid(format);
            piece = *p;
            // Precision cuts a string, so "%.2s" of "abc" gives "ab".
            if (precision >= 0 && static_cast<int>(piece.size()) > precision) piece.resize(precision);
            break;
        }
        case 'f': case 'F': {
            double d;
            std::int64_t s;
            if (auto p = std::get_if<double>(&v)) d = *p;
            else if (AsSigned(v, s)) d = static_cast<double>(s);
            else Invalid(format);
            char buf[128];
            // Uses two decimals when no precision is given.
            std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 2 : precision, d);
            piece = buf;
            break;
        }
        default:
            Invalid(format);
        }
        // Width pads with spaces, on the right after "-", so "%-4d" of 7 gives "7" followed by
        // three spaces.
        if (width > 0 && static_cast<int>(piece.size()) < width) {
            if (left) piece.append(width - piece.size(), ' ');
            else piece.insert(0, width - piece.size(), ' ');
        }
        out += piece;
    }
    return out;
}

}  // namespace base
