// The shortcut writer: a component that writes (and reads back) a Windows
// shortcut file from its properties.
#pragma once

#include <cstdint>
#include <string>

namespace app {

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

class TShellLink {
public:
    std::string Arguments;
    std::string Description;
    std::string IconFile;
    std::uint32_t IconIndex = 0;
    std::uint16_t HotKey = 0;
    std::string LinkFile;
    std::string ProgramFile;
    TWindowState WindowState = TWindowState::wsNormal;
    // An empty working directory is filled from ProgramFile's directory by
    // the first Write and keeps that value for later writes.
    std::string WorkingDirectory;

    // Writes LinkFile from the properties. Failures of the file itself go
    // unnoticed: a link file in a missing directory is simply not made.
    void Write();
    // Fills the properties from LinkFile; each text is read through a
    // 256-character buffer, and a show command other than normal, minimised
    // or maximised leaves WindowState as it is.
    void Read();
};

// Show-window values of the window states.
std::uint32_t ShowCommandOf(TWindowState state);

}  // namespace app
