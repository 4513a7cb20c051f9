// Windows-1252, the program's 8-bit code page, to and from UTF-8 and UTF-16.
// Used only at the edges: the GUI, the operating system's file and process
// calls, and the wide string fields of tables.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::string Cp1252ToUtf8(std::string_view text);
// Cp1252ToUtf8 appended to out, for writers that convert as they go.
void AppendCp1252AsUtf8(std::string& out, std::string_view text);

// The UTF-16 code unit of one Windows-1252 byte (0x80 is U+20AC).
char16_t Cp1252ToUtf16(unsigned char byte);
// The Windows-1252 byte of a code point; "?" when the code page has none.
char Cp1252FromCodePoint(char32_t codePoint);

// Characters that Windows-1252 cannot hold become "?"; malformed UTF-8
// bytes are taken as Windows-1252 bytes as they stand.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace base
