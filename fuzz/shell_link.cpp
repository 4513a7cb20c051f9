// The shortcut-file reader: the input as a .lnk file's bytes; a file it
// takes is written again and must read back with the same properties.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/shell_link_file.h"

namespace {

bool SameProperties(const platform::ShellLinkObject& a, const platform::ShellLinkObject& b) {
    return a.Path() == b.Path() && a.Arguments() == b.Arguments() && a.Description() == b.Description() &&
           a.WorkingDirectory() == b.WorkingDirectory() && a.IconFile() == b.IconFile() &&
           a.IconIndex() == b.IconIndex() && a.Hotkey() == b.Hotkey() && a.ShowCmd() == b.ShowCmd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ShellLinkObject link;
    if (!link.Deserialize(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    platform::ShellLinkObject again;
    if (!again.Deserialize(link.Serialize()) || !SameProperties(link, again)) std::abort();
    return 0;
}
