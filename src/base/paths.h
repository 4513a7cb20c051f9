// Path helpers with the platform's delimiter ("/" on POSIX, "\" on Windows).
#pragma once

#include <string>
#include <string_view>

namespace base {

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
inline constexpr char ForeignPathDelim = '/';
#else
inline constexpr char PathDelim = '/';
inline constexpr char ForeignPathDelim = '\\';
#endif

bool HasTrailingPathDelimiter(std::string_view path);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);

// Everything up to and including the last delimiter ("" when there is none).
std::string ExtractFilePath(std::string_view path);
// Everything after the last delimiter.
std::string ExtractFileName(std::string_view path);
// The extension with its dot, taken from the file name part ("" when none).
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view extension);

// Turns the other platform's delimiter into this platform's one.
std::string NormalizePathDelimiters(std::string_view path);

}  // namespace base
