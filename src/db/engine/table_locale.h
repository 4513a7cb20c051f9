// Locales of tables: which ones this machine supports, and the case mapping
// of stored text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace db {

// Locale 0 (none) and the common Western locale identifiers are installed.
bool IsLocaleInstalled(std::uint32_t localeId);

// Case mapping of Windows-1252 text (letters with accents included), which
// the Western locales and the plain ANSI mapping share.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

}  // namespace db
