// The Windows-1252 case tables and the Western locale list of a Dutch
// Windows desktop.
#include "platform/locale_case.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// IsLocaleInstalled finds a locale only in this fixed list, whatever the machine itself has
// installed.
constexpr std::uint32_t kWesternLocales[] = {
    1030, 1031, 1033, 1034, 1035, 1036, 1039, 1040, 1043, 1044, 1046, 1053, 1069, 1027,
    2055, 2057, 2060, 2064, 2067, 2070, 3079, 3081, 3082, 3084, 4105, 4108, 5129, 6153,
};

// Letters a to z, and the span 0xE0 to 0xFE except 0xF7, move down by 32. Four single codes
// outside those spans are mapped by the switch, and every other byte stays as it is.
unsigned char Upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    }
    return c;
}

// This is the exact inverse of Upper over the same spans and pairs, so any byte Upper changes
// comes back under Lower.
unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    }
    return c;
}

template <typename Map>
std::string MapText(std::string_view text, Map map) {
    // Bytes map one for one, so the result has the length of the input.
    std::string out(text);
    for (char& c : out) c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool IsLocaleInstalled(std::uint32_t localeId) {
    return localeId == 0 ||
           std::find(std::begin(kWesternLocales), std::end(kWesternLocales), localeId) != std::end(kWesternLocales);
}

std::string AnsiUpperCase(std::string_view text) { return MapText(text, Upper); }
std::string AnsiLowerCase(std::string_view text) { return MapText(text, Lower); }

}  // namespace platform
