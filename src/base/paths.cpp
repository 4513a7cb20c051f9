/*
 * Splits paths at the last delimiter into directory, file name and extension, and adds or removes
 * a single trailing delimiter. Recognised delimiters are the platform separator, plus ':' on
 * Windows, so "C:file" splits into "C:" and "file". Only PathDelim counts as a trailing delimiter,
 * and only one is added or removed per call.
 */
#include "base/paths.h"

namespace base {
namespace {

bool IsDelimiter(char c) {
#ifdef _WIN32
    return c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// Scans backwards from the end and returns the index of the last delimiter, or npos.
std::size_t LastDelimiter(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsDelimiter(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

}  // namespace

bool HasTrailingPathDelimiter(std::string_view path) {
    return !path.empty() && path.back() == PathDelim;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    if (!HasTrailingPathDelimiter(r)) r += PathDelim;
    return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    if (HasTrailingPathDelimiter(r)) r.pop_back();
    return r;
}

std::string ExtractFilePath(std::string_view path) {
    const std::size_t i = LastDelimiter(path);
    return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t i = LastDelimiter(path);
    return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

// Only the file name is searched, so "dir.d/file" has no extension. The last dot wins: "a.tar.gz"
// gives ".gz", and ".bashrc" gives ".bashrc".
std::string ExtractFileExt(std::string_view path) {
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    const std::string ext = ExtractFileExt(path);
    // Drops the current extension and appends extension as given, so it must bring its own dot:
    // "a/b.txt" with ".log" becomes "a/b.log", and "a/b" becomes "a/b.log".
    std::string r(path.substr(0, path.size() - ext.size()));
    r += extension;
    return r;
}

std::string NormalizePathDelimiters(std::string_view path) {
    std::string r(path);
    for (char& c : r)
        if (c == ForeignPathDelim) c = PathDelim;
    return r;
}

}  // namespace base
