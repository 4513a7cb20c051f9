/*
 * Builds and reads the stored message table. Encoding groups the messages into string-table
 * resources of 16 slots each, writes them as compiled resource entries, LZSS-compresses the result
 * and puts it behind a six-byte header and the name. Decoding checks the header's sizes,
 * decompresses, requires the announced uncompressed size and a size under 50000, then walks the
 * resource entries. Both sides use the same numbering: message id goes to block id / 16 + 1, slot
 * id % 16.
 */
#include "archive/message_block.h"

#include "archive/lzss.h"
#include "base/little_endian.h"

namespace archive {

namespace {

// DecodeMessageBlock refuses decoded data of this size or more.
constexpr std::size_t kMaxUncompressed = 50000;
constexpr std::uint16_t kStringTableType = 6;
constexpr std::uint32_t kResourceHeaderSize = 32;
constexpr int kStringsPerBlock = 16;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) { base::AppendLE(out, static_cast<std::uint16_t>(v)); }
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) { base::AppendLE(out, v); }
std::uint32_t Get16(const std::uint8_t* p) { return base::GetLE<std::uint16_t>(p); }
std::uint32_t Get32(const std::uint8_t* p) { return base::GetLE<std::uint32_t>(p); }

// One resource entry in the compiled resource format: size of data, size of
// header, type and name as ordinals, data version, memory flags, language,
// version, characteristics; the data padded to a multiple of four bytes.
void PutStringBlock(std::vector<std::uint8_t>& out, int block, int languageId, const MessageMap& messages) {
    // Every block gets all 16 slots; an id with no message gets a zero-length string. For example,
    // block 3 covers ids 32 to 47.
    std::vector<std::uint8_t> data;
    for (int k = 0; k < kStringsPerBlock; ++k) {
        const auto it = messages.find((block - 1) * kStringsPerBlock + k);
        const std::string text = it == messages.end() ? std::string() : it->second;
        // Each byte of the text is widened to one 16-bit code unit, taken as unsigned, so bytes
        // above 127 keep their value.
        Put16(data, static_cast<std::uint32_t>(text.size()));
        for (unsigned char c : text) Put16(data, c);
    }
    // The data size excludes the padding added below; the reader rounds up the same way.
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Put32(out, kResourceHeaderSize);
    // 0xFFFF before a value marks the type (and, two fields on, the name) as a number rather than
    // a string.
    Put16(out, 0xFFFF);
    Put16(out, kStringTableType);
    Put16(out, 0xFFFF);
    Put16(out, static_cast<std::uint32_t>(block));
    Put32(out, 0);       // data version
    Put16(out, 0x1030);  // memory flags: moveable, pure, discardable
    Put16(out, static_cast<std::uint32_t>(languageId));
    Put32(out, 0);  // version
    Put32(out, 0);  // characteristics
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4) out.push_back(0);
}

// Reads the string tables of a compiled resource block; other resource types
// are passed over.
std::optional<MessageMap> ParseResources(const std::vector<std::uint8_t>& res) {
    MessageMap messages;
    std::size_t at = 0;
    // An entry is read only while a full minimum header still fits.
    while (at + kResourceHeaderSize <= res.size()) {
        const std::uint32_t dataSize = Get32(&res[at]);
        const std::uint32_t headerSize = Get32(&res[at + 4]);
        // The data size is compared with the bytes that remain rather than added to the offset, so
        // a huge value cannot wrap around.
        if (headerSize < kResourceHeaderSize || at + headerSize > res.size() ||
            dataSize > res.size() - at - headerSize)
            return std::nullopt;
        // Only entries whose type and name are both numbers, and whose header has the minimum
        // size, have the layout read below; all others are stepped over.
        const bool ordinals = Get16(&res[at + 8]) == 0xFFFF && Get16(&res[at + 12]) == 0xFFFF;
        if (ordinals && Get16(&res[at + 10]) == kStringTableType && headerSize == kResourceHeaderSize) {
            const int block = static_cast<int>(Get16(&res[at + 14]));
            // Tables are numbered from 1; a table 0 is damaged (its messages would be negative).
            if (block == 0) return std::nullopt;
            const std::uint8_t* p = &res[at + headerSize];
            const std::uint8_t* end = p + dataSize;
            // Reading stops after 16 strings or when the entry's data runs out, whichever comes
            // first.
            for (int k = 0; k < kStringsPerBlock && p + 2 <= end; ++k) {
                const std::uint32_t len = Get16(p);
                p += 2;
                // The length is checked against the remaining bytes (2 per character) before any
                // character is read.
                if (static_cast<std::size_t>(end - p) < 2u * len) return std::nullopt;
                std::string text;
                for (std::uint32_t c = 0; c < len; ++c, p += 2) {
                    const std::uint32_t ch = Get16(p);
                    // Code units above 255 cannot be held in one byte and become '?'.
                    text.push_back(ch < 256 ? static_cast<char>(ch) : '?');
                }
                // Empty slots are not entered, so the map holds only non-empty texts.
                if (!text.empty()) messages[(block - 1) * kStringsPerBlock + k] = std::move(text);
            }
        }
        at += headerSize + dataSize;
        // Rounds up to a multiple of four. For example, at 0 with a 32-byte header and 10 data
        // bytes gives 42, then 44.
        at = (at + 3) & ~static_cast<std::size_t>(3);
    }
    return messages;
}

}  // namespace

std::vector<std::uint8_t> EncodeMessageBlock(int languageId, const std::string& name, const MessageMap& messages) {
    std::vector<std::uint8_t> res;
    int lastBlock = 0;
    for (const auto& [id, text] : messages) {
        // For example, id 35 gives 35 / 16 + 1 = 3.
        const int block = id / kStringsPerBlock + 1;
        // The map is ordered, so the ids of one block are adjacent and each block is written once.
        if (block != lastBlock) PutStringBlock(res, block, languageId, messages);
        lastBlock = block;
    }
    const std::vector<std::uint8_t> packed = LzssEncode(res);
    std::vector<std::uint8_t> out;
    Put16(out, static_cast<std::uint32_t>(languageId));
    // The stored size counts the 4-byte uncompressed-size field as well as the packed bytes, and
    // is kept in 16 bits.
    Put16(out, static_cast<std::uint32_t>(packed.size() + 4));
    Put16(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Put32(out, static_cast<std::uint32_t>(res.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::optional<MessageBlock> DecodeMessageBlock(const std::uint8_t* data, std::size_t size) {
    // Six bytes are needed: language, compressed size and name length.
    if (size < 6) return std::nullopt;
    MessageBlock block;
    block.LanguageId = static_cast<int>(Get16(data));
    const std::size_t compressedSize = Get16(data + 2);
    const std::size_t nameLength = Get16(data + 4);
    // The compressed size must at least cover the 4-byte uncompressed-size field, and the name
    // plus the body must fit within size.
    if (compressedSize < 4 || 6 + nameLength + compressedSize > size) return std::nullopt;
    block.Name.assign(reinterpret_cast<const char*>(data + 6), nameLength);
    const std::uint8_t* body = data + 6 + nameLength;
    const std::size_t announced = Get32(body);
    const std::vector<std::uint8_t> res = LzssDecode(body + 4, compressedSize - 4);
    // The decoded length must equal the announced one, so a stream that decodes short or long is
    // refused.
    if (res.size() != announced || res.size() >= kMaxUncompressed) return std::nullopt;
    auto messages = ParseResources(res);
    if (!messages) return std::nullopt;
    block.Messages = std::move(*messages);
    return block;
}

}  // namespace archive
