// The system's locales and its case mapping of 8-bit (Windows-1252) text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Whether the locale is installed; locale 0 (none) always counts as installed.
bool IsLocaleInstalled(std::uint32_t localeId);

// Case mapping of Windows-1252 text, letters with accents included.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

}  // namespace platform
