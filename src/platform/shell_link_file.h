// Windows shortcut files (.lnk) in the published shell-link binary format,
// with the properties an 8-bit shell-link object holds: target path,
// arguments, description, working directory, icon location and index, hot
// key and show command. Strings are stored as ANSI (Windows-1252) text.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Show-window values as the shell link stores them.
inline constexpr std::uint32_t SW_SHOWNORMAL = 1;
inline constexpr std::uint32_t SW_SHOWMAXIMIZED = 3;
inline constexpr std::uint32_t SW_SHOWMINNOACTIVE = 7;

// The shell-link object: properties set and got one by one, saved to and
// loaded from a shortcut file.
class ShellLinkObject {
public:
    void SetPath(std::string path) { path_ = std::move(path); }
    void SetArguments(std::string arguments) { arguments_ = std::move(arguments); }
    void SetDescription(std::string description) { description_ = std::move(description); }
    void SetWorkingDirectory(std::string directory) { workingDirectory_ = std::move(directory); }
    void SetIconLocation(std::string iconFile, int iconIndex) {
        iconFile_ = std::move(iconFile);
        iconIndex_ = iconIndex;
    }
    void SetHotkey(std::uint16_t hotKey) { hotKey_ = hotKey; }
    void SetShowCmd(std::uint32_t showCommand) { showCommand_ = showCommand; }

    const std::string& Path() const { return path_; }
    const std::string& Arguments() const { return arguments_; }
    const std::string& Description() const { return description_; }
    const std::string& WorkingDirectory() const { return workingDirectory_; }
    const std::string& IconFile() const { return iconFile_; }
    int IconIndex() const { return iconIndex_; }
    std::uint16_t Hotkey() const { return hotKey_; }
    std::uint32_t ShowCmd() const { return showCommand_; }

    // The file's bytes for the current properties.
    std::string Serialize() const;
    // Takes the properties from a file's bytes; false (and the object
    // unchanged) when they are no shell link.
    bool Deserialize(const std::string& bytes);

    // Writes the file (replacing an existing one); false when it cannot be
    // written, for example in a directory that does not exist. The name is
    // 8-bit text.
    bool Save(const std::string& fileName) const;
    // Reads the file; false when it is missing or no shell link.
    bool Load(const std::string& fileName);

private:
    std::string path_;
    std::string arguments_;
    std::string description_;
    std::string workingDirectory_;
    std::string iconFile_;
    int iconIndex_ = 0;
    std::uint16_t hotKey_ = 0;
    std::uint32_t showCommand_ = SW_SHOWNORMAL;
};

}  // namespace platform
