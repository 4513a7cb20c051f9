// Little-endian integers inside byte images (file formats, call blocks,
// protocol messages), independent of the machine's own byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace base {

// Reads sizeof(T) bytes at p, least significant first. Integers are assembled in the unsigned
// counterpart so the shifts stay defined, then cast back: bytes 34 12 read as std::int16_t give
// 0x1234, and FF FF give -1.
template <typename T>
inline T GetLE(const std::uint8_t* p) {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
        // Floating-point values are read as a 4- or 8-byte integer pattern and copied bit for bit
        // into T.
        const Bits bits = GetLE<Bits>(p);
        T v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    } else {
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | static_cast<U>(static_cast<U>(p[i]) << (8 * i)));
        return static_cast<T>(v);
    }
}

template <typename T>
inline void PutLE(std::uint8_t* p, T value) {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        PutLE<Bits>(p, bits);
    } else {
        using U = std::make_unsigned_t<T>;
        const U v = static_cast<U>(value);
        // Each byte i is the value shifted right by 8*i and truncated to its low 8 bits, so 0x1234
        // is stored as 34 12.
        for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Appends value to out in little-endian order.
template <typename T>
inline void AppendLE(std::vector<std::uint8_t>& out, T value) {
    // Grows out by sizeof(T) bytes and writes the value over them, after what was already there.
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    PutLE<T>(out.data() + at, value);
}

}  // namespace base
