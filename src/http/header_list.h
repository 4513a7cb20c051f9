// A list of header lines "name: value": names compared ignoring case, values
// unfolded over continuation lines when read and folded when written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/string_list.h"

namespace http {

class TNetHeaderList {
public:
    explicit TNetHeaderList(int foldLength = 78) : FoldLength(foldLength) {}

    std::string NameValueSeparator = ": ";
    bool CaseSensitive = false;
    bool UnfoldLines = true;
    bool FoldLines = true;
    int FoldLength;

    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& Strings(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Lines joined with CR LF after each; setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);

    // Name of line i (upper-cased unless names are case-sensitive), empty
    // when the line has no ":".
    std::string Names(int index) const;
    int IndexOfName(std::string_view name) const;
    // The value of line i joined with its continuation lines.
    std::string Value(int index) const;
    std::string Values(std::string_view name) const;
    // Replaces the named line (and its continuation lines) in place, appends
    // it when new, deletes it when value is empty.
    void SetValues(std::string_view name, const std::string& value);
    // Appends the value of every line of that name to destination.
    void Extract(std::string_view name, base::TStringList& destination) const;

private:
    bool IsContinuation(int index) const;
    void DeleteContinuations(int index);

    std::vector<std::string> lines_;
};

// Wraps a line at the last break character (tab, space, comma) once the
// column passes maxColumn, never inside double quotes; the pieces are
// joined by breakText.
std::string WrapText(const std::string& line, const std::string& breakText, const std::string& breakChars,
                     int maxColumn);

// The line folded at the width: the pieces of WrapText, right-trimmed.
std::vector<std::string> FoldLine(const std::string& line, int foldLength);

}  // namespace http
