// LZSS over a 4096-byte ring buffer, the compression of the stored message
// tables: a flag byte announces the next eight items, lowest bit first; a set
// bit is one literal byte, a clear bit a two-byte reference to the ring (its
// position is the first byte plus (second byte AND 0xF0) times 16,
// its length the low four bits of the second plus 3). Writing into the ring
// starts at position 4080.
#pragma once

#include <cstdint>
#include <vector>

namespace archive {

std::vector<std::uint8_t> LzssDecode(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> LzssEncode(const std::vector<std::uint8_t>& plain);

}  // namespace archive
