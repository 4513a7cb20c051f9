#include "platform/stop_request.h"

#include <atomic>

#include <windows.h>

namespace platform {
namespace {

std::atomic<bool> stopFlag{false};

// Ctrl+C, Ctrl+Break, closing the console and logging off or shutting down
// ask for a stop; the handler's thread returns at once.
BOOL WINAPI OnConsoleEvent(DWORD) {
    stopFlag = true;
    return TRUE;
}

}  // namespace

void InstallStopRequestHandler() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return stopFlag; }

void RequestStop() { stopFlag = true; }

}  // namespace platform
