// Reading of Windows INI files with the rules of the private-profile
// functions: "[section]" lines, "key=value" lines, section and key names
// compared ignoring case with the first match winning, blanks around names
// and values dropped, an enclosing pair of quotes removed from a value,
// lines starting with ";" ignored, CR LF or LF line ends. Text is 8-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The buffers the program reads through: a value of 2048 characters (so at
// most 2047 of them are kept) and a section's key list of 16384 characters.
inline constexpr std::size_t INI_VALUE_BUFFER_SIZE = 2048;
inline constexpr std::size_t INI_KEY_LIST_BUFFER_SIZE = 16384;

class IniFile {
public:
    // Reads the file once. A missing or unreadable file reads as a file
    // without sections, so every read gives its default.
    explicit IniFile(const std::string& fileName);

    bool Exists() const { return exists_; }

    // The key's value, or defaultValue when the section or key is missing.
    // Either is cut to what the value buffer holds.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // The keys of the section in file order, as far as the key-list buffer
    // holds them (the last one may be cut short). Empty for a missing section.
    std::vector<std::string> ReadSectionKeys(const std::string& section) const;

    // The value as a signed 32-bit integer: "0x"/"0X" in front of a value
    // longer than two characters counts as "$"; the run-time's conversion
    // then decides ("$", "x", "0x" hexadecimal), and a value that is not
    // entirely a number gives defaultValue.
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    // An integer value other than 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    void Parse(const std::string& content);
    const Section* FindSection(const std::string& name) const;

    bool exists_ = false;
    std::vector<Section> sections_;
    std::string fileName_;  // as the private-profile functions take it
};

}  // namespace platform
