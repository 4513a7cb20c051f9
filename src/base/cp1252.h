// Windows-1252, the program's 8-bit code page, to and from UTF-8. Used only
// at the edges: the GUI and the operating system's file and process calls.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::string Cp1252ToUtf8(std::string_view text);

// Characters that Windows-1252 cannot hold become "?"; malformed UTF-8
// bytes are taken as Windows-1252 bytes as they stand.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace base
