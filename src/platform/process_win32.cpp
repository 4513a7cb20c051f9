// Process start and wait through CreateProcessA: the command line goes to
// the system as it is, and the system splits it.
#include "platform/process.h"

#include <windows.h>

namespace platform {

std::optional<int> StartProcessAndWait(const std::string& commandLine, int showWindow) {
    if (commandLine.empty()) return std::nullopt;
    std::string mutableLine = commandLine;  // the call may write into it
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showWindow);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return std::nullopt;
    ::CloseHandle(info.hThread);
    std::optional<int> result;
    DWORD exitCode = 0;
    if (::WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(info.hProcess, &exitCode))
        result = static_cast<int>(exitCode);
    ::CloseHandle(info.hProcess);
    return result;
}

}  // namespace platform
