// An ordered list of texts. A line "name=value" gives a name and a value;
// names are compared ignoring the case of "a" to "z".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

class TStringList {
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    // Index errors raise EStringListError "List index out of bounds (%d)".
    const std::string& Strings(int index) const;
    void SetStrings(int index, std::string value);
    const std::string& operator[](int index) const { return Strings(index); }

    int Add(std::string s);
    void Insert(int index, std::string s);
    void Delete(int index);
    void Clear() { items_.clear(); }
    // Exact index of s ignoring case, or -1.
    int IndexOf(std::string_view s) const;

    // name=value access.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;
    // Setting an empty value removes the line; a new name is appended.
    void SetValues(std::string_view name, std::string_view value);

    // Lines joined with CR LF after each; set splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);

    // Comma text: items that hold a character from 1 to 32, a double quote or
    // a comma are quoted (inner quotes doubled); a single empty item is "".
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    const std::vector<std::string>& Items() const { return items_; }
    std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
    std::vector<std::string>::const_iterator end() const { return items_.end(); }

private:
    void CheckIndex(int index) const;
    std::vector<std::string> items_;
};

}  // namespace base
