#include "platform/ini_file.h"

#include "base/text.h"
#include "platform/environment.h"

namespace platform {
namespace {

// A value handed back through a zero-terminated buffer of the value size.
std::string FitValueBuffer(std::string value) {
    const std::size_t zero = value.find('\0');
    if (zero != std::string::npos) value.resize(zero);
    if (value.size() > INI_VALUE_BUFFER_SIZE - 1) value.resize(INI_VALUE_BUFFER_SIZE - 1);
    return value;
}

std::string RemoveEnclosingQuotes(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

IniFile::IniFile(const std::string& fileName) {
    Environment& environment = SystemEnvironment();
    std::string content;
    if (!environment.FileExists(fileName) || environment.ReadWholeFile(fileName, content) != 0) return;
    exists_ = true;
    Parse(content);
}

void IniFile::Parse(const std::string& content) {
    std::size_t pos = 0;
    // A file saved with a UTF-8 signature still starts with its first line.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    Section* current = nullptr;
    while (pos < content.size()) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = content.size();
        const std::string line = base::Trim(std::string_view(content).substr(pos, end - pos));
        pos = end;
        if (pos < content.size() && content[pos] == '\r') ++pos;
        if (pos < content.size() && content[pos] == '\n') ++pos;

        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            const std::string name = base::Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            sections_.push_back(Section{name, {}});
            current = &sections_.back();
            continue;
        }
        // Lines before the first section belong to none the program can name.
        if (!current) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            current->entries.push_back(Entry{line, std::string()});
        } else {
            current->entries.push_back(Entry{base::TrimRight(line.substr(0, eq)),
                                             RemoveEnclosingQuotes(base::TrimLeft(line.substr(eq + 1)))});
        }
    }
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
    for (const Section& s : sections_)
        if (base::SameText(s.name, name)) return &s;
    return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            if (base::SameText(e.key, key)) return FitValueBuffer(e.value);
    return FitValueBuffer(defaultValue);
}

std::vector<std::string> IniFile::ReadSectionKeys(const std::string& section) const {
    std::vector<std::string> keys;
    const Section* s = FindSection(section);
    if (!s) return keys;
    // The list is handed back as zero-separated names ended by two zeros;
    // what does not fit is cut, the last name included.
    std::size_t room = INI_KEY_LIST_BUFFER_SIZE - 2;
    for (const Entry& e : s->entries) {
        // An empty name would read as the end of the list.
        if (e.key.empty()) continue;
        if (room == 0) break;
        if (e.key.size() >= room) {
            keys.push_back(e.key.substr(0, room));
            break;
        }
        keys.push_back(e.key);
        room -= e.key.size() + 1;
    }
    return keys;
}

}  // namespace platform
