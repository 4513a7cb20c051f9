// Length-prefixed texts inside fixed byte images, and the little-endian
// integer helpers the table formats use.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/little_endian.h"

namespace db {

using base::GetLE;
using base::PutLE;

// A text of one length byte and up to capacity characters. A length byte
// beyond the capacity is cut to it.
inline std::string GetShortString(const std::uint8_t* p, std::size_t capacity) {
    const std::size_t n = p[0] < capacity ? p[0] : capacity;
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

inline void PutShortString(std::uint8_t* p, std::size_t capacity, std::string_view text) {
    const std::size_t n = text.size() < capacity ? text.size() : capacity;
    std::memset(p, 0, capacity + 1);
    p[0] = static_cast<std::uint8_t>(n);
    std::memcpy(p + 1, text.data(), n);
}

}  // namespace db
