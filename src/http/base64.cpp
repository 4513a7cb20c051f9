/*
 * Encodes bytes as base64 text and decodes it back, using the coding table and fill character
 * given by the caller. The encoder packs each group of up to three bytes into a 24-bit number and
 * writes its four 6-bit digits, padding a short last group. The decoder maps each character
 * through a 256-entry reverse table, gathers 6-bit values in fours, and checks the padding once
 * the whole text is read.
 */
#include "http/base64.h"

#include <algorithm>
#include <cstdint>

namespace http {

TNetEncoder3to4::TNetEncoder3to4(std::string_view codingTable, char fillChar)
    : codingTable_(codingTable), fillChar_(fillChar) {}

std::string TNetEncoder3to4::Encode(std::string_view bytes) const {
    std::string out;
    // Four characters for each started group of three: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        // Missing bytes of a short last group count as zero, so each digit is always taken from
        // the same shift.
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // A group of count bytes needs count + 1 digits, and the rest are fill characters. With
        // the MIME table, the single byte 0x4D gives group 0x4D0000, digits 19 and 16, and then
        // two fills: "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= count ? codingTable_[(group >> (18 - 6 * k)) & 0x3F] : fillChar_;
    }
    return out;
}

TNetDecoder4to3::TNetDecoder4to3(std::string_view codingTable, char fillChar) : fillChar_(fillChar) {
    // -1 marks every byte that is not in the table, and Decode rejects those bytes.
    for (auto& v : values_) v = -1;
    for (std::size_t i = 0; i < codingTable.size(); ++i)
        values_[static_cast<unsigned char>(codingTable[i])] = static_cast<signed char>(i);
}

std::string TNetDecoder4to3::Decode(std::string_view text) const {
    std::string out;
    std::uint32_t group = 0;
    int count = 0;
    int fills = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        // Fill characters are only counted here; the check after the loop decides whether their
        // number fits the last group.
        if (c == fillChar_) {
            ++fills;
            continue;
        }
        const int value = values_[static_cast<unsigned char>(c)];
        // Data after the padding, or a character outside the table.
        if (value < 0 || fills > 0) throw ENetInvalidBase64();
        group = (group << 6) | static_cast<std::uint32_t>(value);
        // Four characters give 24 bits, which are written as three bytes, high byte first.
        if (++count == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    // The last group: two characters give one byte, three give two.
    if (count == 1 || fills > 2 || (fills > 0 && count + fills != 4)) throw ENetInvalidBase64();
    // Text without fill characters passes the check too. Bits below the last whole byte are
    // dropped: two characters hold 12 bits, shifted down 4 to give one byte; three hold 18 bits,
    // shifted down 10 and 2 to give two bytes.
    if (count == 2) {
        out += static_cast<char>(group >> 4);
    } else if (count == 3) {
        out += static_cast<char>(group >> 10);
        out += static_cast<char>(group >> 2);
    }
    return out;
}

}  // namespace http
