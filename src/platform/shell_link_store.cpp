// Saving and loading shortcut files with our own writer and reader of the
// shell-link format, through the system's environment.
#include "platform/shell_link_file.h"

#include "platform/environment.h"

namespace platform {

bool ShellLinkObject::Save(const std::string& fileName) const {
    return SystemEnvironment().WriteWholeFile(fileName, Serialize()) == 0;
}

bool ShellLinkObject::Load(const std::string& fileName) {
    std::string content;
    if (SystemEnvironment().ReadWholeFile(fileName, content) != 0) return false;
    return Deserialize(content);
}

}  // namespace platform
