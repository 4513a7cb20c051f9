/*
 * Forwards the locale check and the ANSI upper- and lower-case mappings of stored text to the
 * platform layer unchanged.
 */
#include "db/engine/table_locale.h"

#include "platform/locale_case.h"

namespace db {

bool IsLocaleInstalled(std::uint32_t localeId) { return platform::IsLocaleInstalled(localeId); }

std::string AnsiUpperCase(std::string_view text) { return platform::AnsiUpperCase(text); }
std::string AnsiLowerCase(std::string_view text) { return platform::AnsiLowerCase(text); }

}  // namespace db
