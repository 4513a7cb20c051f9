/*
 * Implements the list operations over a vector of texts, with every index checked. Lines of the
 * form name=value are searched by name, case-insensitively, and the first match wins. The list
 * also converts to and from line-broken text and comma text, and each setter clears the list
 * before parsing.
 */
#include "base/string_list.h"

#include "base/exception.h"
#include "base/format.h"
#include "base/text.h"

namespace base {

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
}

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
}

void TStringList::SetStrings(int index, std::string value) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)] = std::move(value);
}

int TStringList::Add(std::string s) {
    items_.push_back(std::move(s));
    return Count() - 1;
}

void TStringList::Insert(int index, std::string s) {
    // Unlike CheckIndex, this accepts index == Count, which appends.
    if (index < 0 || index > Count())
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    items_.insert(items_.begin() + index, std::move(s));
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(items_[static_cast<std::size_t>(i)], s)) return i;
    return -1;
}

std::string TStringList::Names(int index) const {
    const std::string& line = Strings(index);
    // The name ends at the first '='. A line without '=' has an empty name and an empty value.
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& line = Strings(index);
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = items_[static_cast<std::size_t>(i)];
        const std::size_t eq = line.find('=');
        // Lines without '=' are never matched, even when name is empty.
        if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name)) return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    const int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
    const int i = IndexOfName(name);
    // An empty value deletes only the first line with that name, and does nothing if there is
    // none.
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    // The name is written as passed, so an existing line also takes on the new spelling of its
    // name.
    std::string line = std::string(name) + "=" + std::string(value);
    if (i >= 0) items_[static_cast<std::size_t>(i)] = std::move(line);
    else Add(std::move(line));
}

std::string TStringList::Text() const {
    std::string r;
    for (const auto& s : items_) {
        r += s;
        // A CR LF follows every line, including the last, so an empty list gives "" and a list
        // holding one empty line gives "\r\n".
        r += "\r\n";
    }
    return r;
}

void TStringList::SetText(std::string_view text) {
    items_.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
        items_.emplace_back(text.substr(i, j - i));
        // A CR, an LF or a CR LF ends one line. "a\r\nb\n\nc" gives a, b, "", c. A final line
        // break adds no empty item.
        if (j < text.size() && text[j] == '\r') ++j;
        if (j < text.size() && text[j] == '\n') ++j;
        i = j;
    }
}

std::string TStringList::CommaText() const {
    // Without quotes, a single empty item would produce "", the same text as an empty list.
    if (items_.size() == 1 && items_[0].empty()) return "\"\"";
    std::string r;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const std::string& s = items_[k];
        bool quote = false;
        for (unsigned char c : s)
            if ((c >= 1 && c <= 32) || c == '"' || c == ',') { quote = true; break; }
        if (k) r += ',';
        if (quote) {
            r += '"';
            for (char c : s) {
                // Inner quotes are doubled: say "hi" is written as "say ""hi""".
                if (c == '"') r += '"';
                r += c;
            }
            r += '"';
        } else {
            r += s;
        }
    }
    return r;
}

void TStringList::SetCommaText(std::string_view text) {
    items_.clear();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        // Codes 1 to 32 count as blanks, both around separators and as item terminators.
        while (i < text.size() && static_cast<unsigned char>(text[i]) >= 1 &&
               static_cast<unsigned char>(text[i]) <= 32) ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // A doubled quote inside quotes adds one '"'. A quote that is never closed
                    // takes the rest of the text into the item.
                    if (i + 1 < text.size() && text[i + 1] == '"') { item += '"'; i += 2; continue; }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // An unquoted item stops at a comma or a blank, so "a b" yields the two items a and b.
            while (i < text.size() && text[i] != ',' &&
                   !(static_cast<unsigned char>(text[i]) >= 1 && static_cast<unsigned char>(text[i]) <= 32))
                item += text[i++];
        }
        items_.push_back(std::move(item));
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            // A comma at the very end adds an empty last item. An empty item between two commas
            // comes from the unquoted branch stopping at once, so "a,,b" gives a, "", b.
            if (i >= text.size()) items_.emplace_back();
        }
    }
}

}  // namespace base
