/*
 * Decodes and encodes LZSS data in which a flag byte, read from its lowest bit up, marks each of
 * the next eight items as a literal byte (bit set) or a two-byte reference into a 4096-byte ring.
 * The decoder replays items into a zero-filled ring written from 4080; the encoder turns each
 * earlier input match into the ring position the decoder will have stored it at.
 */
#include "archive/lzss.h"

#include <array>

namespace archive {

namespace {

constexpr std::size_t kRingSize = 4096;
constexpr std::size_t kRingStart = 4080;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 18;
// A reference never reaches back further than this, so that the bytes it
// copies cannot have been overwritten by the copy itself.
constexpr std::size_t kWindow = kRingSize - kMaxMatch;

}  // namespace

std::vector<std::uint8_t> LzssDecode(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, kRingSize> ring{};
    std::size_t r = kRingStart;
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    unsigned flags = 0;
    int flagBits = 0;
    while (i < size) {
        if (flagBits == 0) {
            flags = data[i++];
            flagBits = 8;
            continue;
        }
        const bool literal = flags & 1;
        flags >>= 1;
        --flagBits;
        if (literal) {
            const std::uint8_t c = data[i++];
            out.push_back(c);
            ring[r] = c;
            r = (r + 1) % kRingSize;
            continue;
        }
        if (i + 2 > size) break;  // a reference cut off at the end: the data ends
        // Bytes 0x10 and 0xF2 give position 0x10 + 0xF00 = 0xF10 and length 2 + 3 = 5.
        const std::size_t pos = data[i] + (static_cast<std::size_t>(data[i + 1] & 0xF0) << 4);
        const std::size_t len = (data[i + 1] & 0x0F) + kMinMatch;
        i += 2;
        for (std::size_t k = 0; k < len; ++k) {
            // Copying one byte at a time lets a reference overlap what it writes: position r - 1
            // with length 18 repeats the last byte 18 times.
            const std::uint8_t c = ring[(pos + k) % kRingSize];
            out.push_back(c);
            ring[r] = c;
            r = (r + 1) % kRingSize;
        }
    }
    return out;
}

std::vector<std::uint8_t> LzssEncode(const std::vector<std::uint8_t>& plain) {
    std::vector<std::uint8_t> out;
    std::size_t flagIndex = 0;
    int itemCount = 8;
    // Opens a zero flag byte ahead of every eighth item and sets the item's bit for a literal.
    auto startItem = [&](bool literal) {
        if (itemCount == 8) {
            flagIndex = out.size();
            out.push_back(0);
            itemCount = 0;
        }
        if (literal) out[flagIndex] |= static_cast<std::uint8_t>(1u << itemCount);
        ++itemCount;
    };
    std::size_t i = 0;
    while (i < plain.size()) {
        std::size_t bestLen = 0, bestFrom = 0;
        const std::size_t first = i > kWindow ? i - kWindow : 0;
        for (std::size_t from = first; from < i; ++from) {
            std::size_t len = 0;
            while (len < kMaxMatch && i + len < plain.size() && plain[from + len] == plain[i + len]) ++len;
            if (len > bestLen) {
                bestLen = len;
                bestFrom = from;
                if (len == kMaxMatch) break;
            }
        }
        if (bestLen >= kMinMatch) {
            startItem(false);
            // Input byte b lands in the decoder's ring at (4080 + b) % 4096, so bestFrom 20 gives
            // position 4.
            const std::size_t pos = (kRingStart + bestFrom) % kRingSize;
            out.push_back(static_cast<std::uint8_t>(pos & 0xFF));
            // Bits 8 to 11 of the position go to the upper nibble: position 0xF10 with length 5
            // gives 0x10 and 0xF2.
            out.push_back(static_cast<std::uint8_t>(((pos >> 4) & 0xF0) | (bestLen - kMinMatch)));
            i += bestLen;
        } else {
            startItem(true);
            out.push_back(plain[i++]);
        }
    }
    return out;
}

}  // namespace archive
