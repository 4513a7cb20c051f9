// Stored message tables: a compiled resource block of string tables (blocks of
// 16 counted 16-bit-character strings, block number = message number div 16 + 1),
// LZSS-compressed behind a small header:
//   language identifier (2), compressed size (2), name length (2), name,
//   uncompressed size (4), compressed data (compressed size - 4).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace archive {

using MessageMap = std::map<int, std::string>;

struct MessageBlock {
    int LanguageId = 0;
    std::string Name;
    MessageMap Messages;  // texts as stored (line breaks as single line feeds)
};

// Builds the stored form of a table (used at build time).
std::vector<std::uint8_t> EncodeMessageBlock(int languageId, const std::string& name, const MessageMap& messages);

// Reads a stored table; nothing when the header, the announced sizes or the
// resource structure do not hold (an uncompressed size of 50000 bytes or more
// is refused too).
std::optional<MessageBlock> DecodeMessageBlock(const std::uint8_t* data, std::size_t size);

}  // namespace archive
