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
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value > (UINT64_C(1) << 62)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    const auto signedValue = static_cast<std::int64_t>(value);
    return negative ? -signedValue : signedValue;
}

// The same, limited to a signed 32-bit value.
inline std::optional<std::int32_t> TryParseDecimal32(std::string_view text, bool allowSign = true) {
    const auto v = TryParseDecimal(text, allowSign);
    if (!v || *v > INT32_MAX || *v < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

}  // namespace http
