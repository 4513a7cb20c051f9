// Strict decimal numbers as the protocol writes them: no hexadecimal forms,
// nothing but digits after an optional sign.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace http {

// The decimal number the whole text spells (optional sign when allowSign),
// or nothing when it is no such number or does not fit in 64 bits.
inline std::optional<std::int64_t> TryParseDecimal(std::string_view text, bool allowSign = true) {
    bool negative = false;
    if (allowSign && !text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The magnitude may reach 2^63 only for a negative number.
    const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so that nothing wraps.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// The same, limited to a signed 32-bit value.
inline std::optional<std::int32_t> TryParseDecimal32(std::string_view text, bool allowSign = true) {
    const auto v = TryParseDecimal(text, allowSign);
    if (!v || *v > INT32_MAX || *v < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

}  // namespace http
