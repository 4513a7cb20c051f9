// INI reading through the private-profile functions themselves.
#include "platform/ini_file.h"

#include <windows.h>

#include <vector>

namespace platform {

IniFile::IniFile(const std::string& fileName) {
    // A name without a directory would be looked for in the Windows folder.
    char full[MAX_PATH + 1] = {};
    // GetFullPathNameA returns the length without its terminator when the result fits, and the
    // size it needs when it does not. So n < sizeof full means the full path fit; otherwise the
    // name is kept as given.
    const DWORD n = ::GetFullPathNameA(fileName.c_str(), sizeof full, full, nullptr);
    fileName_ = n > 0 && n < sizeof full ? std::string(full, n) : fileName;
    const DWORD attributes = ::GetFileAttributesA(fileName_.c_str());
    // A directory of that name counts as no file.
    exists_ = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    std::vector<char> buffer(INI_VALUE_BUFFER_SIZE, '\0');
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                               static_cast<DWORD>(buffer.size()), fileName_.c_str());
    // n counts the characters copied without the terminator, at most 2047 here, so a longer value
    // comes back cut.
    return std::string(buffer.data(), n);
}

std::vector<std::string> IniFile::ReadSectionKeys(const std::string& section) const {
    std::vector<char> buffer(INI_KEY_LIST_BUFFER_SIZE, '\0');
    // A null key asks for the names of all keys in the section.
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                               static_cast<DWORD>(buffer.size()), fileName_.c_str());
    // Zero-separated names ended by two zeros.
    std::vector<std::string> keys;
    std::size_t at = 0;
    // The loop stops at the first empty name, which ends the list, and never passes n, so a list
    // cut at the buffer's end stops at what was copied.
    while (at < n && buffer[at] != '\0') {
        std::string name(buffer.data() + at);
        at += name.size() + 1;
        keys.push_back(std::move(name));
    }
    return keys;
}

}  // namespace platform
