/*
 * Stores header lines as plain strings and finds them by name, the text before a line's first
 * colon. Value joins a line with the continuation lines after it (those starting with space or
 * tab). SetValues folds a long line through FoldLine, which cuts it with WrapText; the first piece
 * replaces the line and the other pieces are stored right after it. Lookups take the first
 * matching line, except Extract, which collects every match.
 */
#include "http/header_list.h"

#include <algorithm>

#include "base/text.h"

namespace http {

void TNetHeaderList::Insert(int index, std::string line) {
    // An out-of-range index is clamped, so -1 inserts at the front and any index past the end
    // appends.
    lines_.insert(lines_.begin() + std::clamp(index, 0, Count()), std::move(line));
}

void TNetHeaderList::Delete(int index) {
    if (index >= 0 && index < Count()) lines_.erase(lines_.begin() + index);
}

std::string TNetHeaderList::Text() const {
    std::string text;
    // Every line gets its CR LF, the last one included; an empty list gives an empty string.
    for (const auto& line : lines_) text += line + "\r\n";
    return text;
}

void TNetHeaderList::SetText(std::string_view text) {
    base::TStringList split;
    split.SetText(text);
    lines_ = split.Items();
}

std::string TNetHeaderList::Names(int index) const {
    if (index < 0 || index >= Count()) return "";
    const std::string& line = lines_[static_cast<std::size_t>(index)];
    const auto colon = line.find(':');
    if (colon == std::string::npos) return "";
    const std::string name = line.substr(0, colon);
    return CaseSensitive ? name : base::UpperCase(name);
}

int TNetHeaderList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = lines_[static_cast<std::size_t>(i)];
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view lineName(line.data(), colon);
        // Lines without a colon are skipped, and the first match wins.
        if (CaseSensitive ? lineName == name : base::SameText(lineName, name)) return i;
    }
    return -1;
}

bool TNetHeaderList::IsContinuation(int index) const {
    if (index < 0 || index >= Count()) return false;
    const std::string& line = lines_[static_cast<std::size_t>(index)];
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

std::string TNetHeaderList::Value(int index) const {
    if (index < 0 || index >= Count()) return "";
    const std::string& line = lines_[static_cast<std::size_t>(index)];
    const auto colon = line.find(':');
    // A line with no colon is taken whole as its value.
    std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
    if (UnfoldLines) {
        // Each continuation is trimmed and joined with one space, so "A: x" followed by "  y"
        // reads as "x y". Value(-1) is empty, so Values of a missing name is empty too.
        for (int next = index + 1; IsContinuation(next); ++next)
            value = base::Trim(value) + " " + base::Trim(lines_[static_cast<std::size_t>(next)]);
    }
    return base::Trim(value);
}

std::string TNetHeaderList::Values(std::string_view name) const { return Value(IndexOfName(name)); }

void TNetHeaderList::DeleteContinuations(int index) {
    while (IsContinuation(index + 1)) Delete(index + 1);
}

void TNetHeaderList::SetValues(std::string_view name, const std::string& value) {
    int index = IndexOfName(name);
    // An empty value removes the line, and its continuation lines go with it only when folding is
    // on.
    if (value.empty()) {
        if (index < 0) return;
        if (FoldLines) DeleteContinuations(index);
        Delete(index);
        return;
    }
    if (index < 0) {
        // A new name gets an empty line at the end, which is then filled like an existing one.
        lines_.emplace_back();
        index = Count() - 1;
    }
    const std::string line = std::string(name) + NameValueSeparator + value;
    if (!FoldLines) {
        lines_[static_cast<std::size_t>(index)] = line;
        return;
    }
    // Old continuations are deleted before folding, so a shorter new value leaves none of the old
    // pieces behind.
    DeleteContinuations(index);
    const std::vector<std::string> pieces = FoldLine(line, FoldLength);
    lines_[static_cast<std::size_t>(index)] = pieces.front();
    lines_.insert(lines_.begin() + index + 1, pieces.begin() + 1, pieces.end());
}

void TNetHeaderList::Extract(std::string_view name, base::TStringList& destination) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = lines_[static_cast<std::size_t>(i)];
        const auto colon = line.find(':');
        // Names here always match ignoring case, whatever CaseSensitive says.
        if (colon != std::string::npos && base::SameText(std::string_view(line.data(), colon), name))
            destination.Add(Value(i));
    }
}

std::string WrapText(const std::string& line, const std::string& breakText, const std::string& breakChars,
                     int maxColumn) {
    const auto isBreakChar = [&](char c) { return breakChars.find(c) != std::string::npos; };
    const std::int64_t length = static_cast<std::int64_t>(line.size());
    std::string result;
    std::int64_t pos = 0, column = 1, start = 0, breakPos = -1;
    char openQuote = 0;
    bool existingBreak = false;
    while (pos < length) {
        const char c = line[static_cast<std::size_t>(pos)];
        // A breakText already in the line (matched ignoring case) counts as a break of its own:
        // the scan jumps to its last character, and the cut there adds no second breakText.
        if (openQuote == 0 && !breakText.empty() && c == breakText[0]) {
            if (base::SameText(std::string_view(line).substr(static_cast<std::size_t>(pos), breakText.size()),
                               breakText)) {
                existingBreak = true;
                pos += static_cast<std::int64_t>(breakText.size()) - 1;
                breakPos = pos;
            }
        } else if (openQuote == 0 && isBreakChar(c)) {
            breakPos = pos;
        }
        // Breaks are neither found nor made while a double quote is open, so a long quoted string
        // stays in one piece.
        if (c == '"') openQuote = openQuote == 0 ? c : (openQuote == c ? 0 : openQuote);
        ++pos;
        ++column;
        // A cut needs a break character after the current piece's start; without one the piece
        // runs past maxColumn until one appears.
        if (openQuote == 0 && (existingBreak || (column > maxColumn && breakPos > start))) {
            result.append(line, static_cast<std::size_t>(start), static_cast<std::size_t>(breakPos - start + 1));
            column = pos - breakPos;
            if (line[static_cast<std::size_t>(pos - 1)] != '"') {
                while (pos < length) {
                    const char next = line[static_cast<std::size_t>(pos)];
                    if (!isBreakChar(next) && next != '\r' && next != '\n') break;
                    ++pos;
                }
            }
            // No breakText is added when at most one character remains after the cut, so a short
            // tail stays on the current piece.
            if (!existingBreak && pos + 1 < length) result += breakText;
            start = breakPos + 1;
            existingBreak = false;
        }
    }
    if (start < length) result.append(line, static_cast<std::size_t>(start), std::string::npos);
    return result;
}

std::vector<std::string> FoldLine(const std::string& line, int foldLength) {
    // Tracing "A: bc de" with foldLength 4: the space at index 2 becomes the cut once column
    // reaches 5, giving "A: " plus CR LF and a space. At the second cut only one character
    // remains, so nothing is added, and the right-trimmed pieces are "A:" and " bc de".
    const std::string wrapped = WrapText(line, "\r\n ", "\t ,", foldLength);
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;) {
        const auto at = wrapped.find("\r\n", from);
        pieces.push_back(base::TrimRight(std::string_view(wrapped).substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos) break;
        from = at + 2;
    }
    return pieces;
}

}  // namespace http
