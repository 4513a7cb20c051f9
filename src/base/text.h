// 8-bit text helpers with the run-time's rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Trim removes characters with codes 0 to 32 from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Case mapping of "a" to "z" only; other bytes stay as they are.
char UpCaseChar(char c);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Comparison ignoring the case of "a" to "z".
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Position of the first occurrence of needle, or npos.
std::size_t Pos(std::string_view needle, std::string_view haystack);

std::string IntToStr(std::int64_t v);

// The run-time's integer conversion: leading blanks skipped, an optional sign,
// hexadecimal digits after "$", "x", "X", "0x" or "0X", decimal otherwise; the
// whole text must be such a number that fits a signed 32-bit integer.
std::optional<std::int32_t> TryStrToInt(std::string_view s);
std::int32_t StrToIntDef(std::string_view s, std::int32_t defaultValue);

// Same, for 64-bit integers.
std::optional<std::int64_t> TryStrToInt64(std::string_view s);

}  // namespace base
