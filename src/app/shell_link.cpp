/*
 * Copies a TShellLink's public properties into a platform shortcut object and saves it to
 * LinkFile, or loads LinkFile and copies the object's values back. Window states travel as
 * show-window values: ShowCommandOf maps them for Write, and Read maps the three known values
 * back. Each text read back passes through FromReadBuffer, which cuts it at its first zero byte
 * and to 255 characters.
 */
#include "app/shell_link.h"

#include "base/paths.h"
#include "platform/shell_link_file.h"

namespace app {
namespace {

constexpr std::uint32_t SW_SHOWMINIMIZED_WINDOW = 6;  // minimise
constexpr std::size_t kReadBufferSize = 256;

// A text handed back through a zero-terminated buffer of 256 characters.
std::string FromReadBuffer(const std::string& s) {
    // Example: "abc\0xyz" becomes "abc"; a text with no zero byte is kept whole before the length
    // cap.
    std::string r = s.substr(0, s.find('\0'));
    // 255 keeps one of the 256 places for the terminating zero.
    if (r.size() > kReadBufferSize - 1) r.resize(kReadBufferSize - 1);
    return r;
}

}  // namespace

std::uint32_t ShowCommandOf(TWindowState state) {
    switch (state) {
    case TWindowState::wsMinimized: return SW_SHOWMINIMIZED_WINDOW;
    case TWindowState::wsMaximized: return platform::SW_SHOWMAXIMIZED;
    case TWindowState::wsNormal: break;
    }
    return platform::SW_SHOWNORMAL;
}

void TShellLink::Write() {
    platform::ShellLinkObject link;
    link.SetArguments(Arguments);
    link.SetDescription(Description);
    link.SetHotkey(HotKey);
    // Without an icon file, IconIndex is not written either.
    if (!IconFile.empty()) link.SetIconLocation(IconFile, static_cast<int>(IconIndex));
    link.SetPath(ProgramFile);
    link.SetShowCmd(ShowCommandOf(WindowState));
    if (WorkingDirectory.empty()) WorkingDirectory = base::ExtractFilePath(ProgramFile);
    link.SetWorkingDirectory(WorkingDirectory);
    link.Save(LinkFile);  // not checked: a shortcut that cannot be saved is not made
}

void TShellLink::Read() {
    platform::ShellLinkObject link;
    link.Load(LinkFile);  // not checked: an unreadable file reads as an empty link
    Arguments = FromReadBuffer(link.Arguments());
    Description = FromReadBuffer(link.Description());
    HotKey = link.Hotkey();
    IconFile = FromReadBuffer(link.IconFile());
    // A negative index from the file wraps to a large unsigned value.
    IconIndex = static_cast<std::uint32_t>(link.IconIndex());
    ProgramFile = FromReadBuffer(link.Path());
    switch (link.ShowCmd()) {
    case platform::SW_SHOWNORMAL: WindowState = TWindowState::wsNormal; break;
    case platform::SW_SHOWMAXIMIZED: WindowState = TWindowState::wsMaximized; break;
    case SW_SHOWMINIMIZED_WINDOW: WindowState = TWindowState::wsMinimized; break;
    default: break;
    }
    WorkingDirectory = FromReadBuffer(link.WorkingDirectory());
}

}  // namespace app
