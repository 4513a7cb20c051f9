// Locales and case mapping through the system: IsValidLocale and the
// character-buffer case functions of the ANSI code page.
#include "platform/locale_case.h"

#include <windows.h>

namespace platform {

bool IsLocaleInstalled(std::uint32_t localeId) {
    return localeId == 0 || ::IsValidLocale(localeId, LCID_INSTALLED);
}

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    if (!out.empty()) ::CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    if (!out.empty()) ::CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

}  // namespace platform
