/*
 * Converts between Windows-1252 bytes and Unicode. Bytes 0x80 to 0x9F go through the kHigh table,
 * and every other byte is its own code point, in both directions. Utf8ToCp1252 decodes UTF-8 by
 * hand and passes through unchanged any bytes that do not form a sequence.
 */
#include "base/cp1252.h"

#include <cstdint>

namespace base {
namespace {

// Code points of bytes 0x80 to 0x9F; the five unassigned bytes keep their
// C1 control code point, as Windows converts them.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t ToCodePoint(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : b;
}

// Three bytes at most suffice because every code point from ToCodePoint is below 0x10000; byte
// 0x80 maps to U+20AC and comes out as E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char FromCodePoint(char32_t cp) {
    // The table is searched for the rest, so the five C1 code points it holds come back to their
    // own byte. Other code points in 0x80 to 0x9F, and those above 0xFF, become "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

char16_t Cp1252ToUtf16(unsigned char byte) { return static_cast<char16_t>(ToCodePoint(byte)); }

char Cp1252FromCodePoint(char32_t codePoint) { return FromCodePoint(codePoint); }

void AppendCp1252AsUtf8(std::string& out, std::string_view text) {
    // Runs of ASCII, the common case, are copied whole.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) continue;
        out.append(text.data() + start, i - start);
        AppendUtf8(out, ToCodePoint(b));
        start = i + 1;
    }
    // Copies the ASCII run after the last high byte, or the whole text when it has none.
    out.append(text.data() + start, text.size() - start);
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendCp1252AsUtf8(out, text);
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) { out += static_cast<char>(b); ++i; continue; }
        // The lead byte gives the number of continuation bytes and its payload bits. A stray
        // continuation byte, or a byte above 0xF7, is copied as it stands.
        if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; }
        else { out += static_cast<char>(b); ++i; continue; }
        // A sequence cut off by the end of the text copies its lead byte and goes on with the next
        // byte.
        if (i + extra >= text.size()) { out += static_cast<char>(b); ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) { out += static_cast<char>(b); ++i; continue; }
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, the byte for é. Four-byte sequences
        // decode above 0xFFFF and become "?".
        out += FromCodePoint(cp);
        i += extra + 1;
    }
    return out;
}

}  // namespace base
