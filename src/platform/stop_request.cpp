/*
 * Installs a handler for SIGINT and SIGTERM that only sets a sig_atomic_t flag, which
 * StopRequested reads and RequestStop also sets.
 */
#include "platform/stop_request.h"

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t stopFlag = 0;

extern "C" void OnStopSignal(int) { stopFlag = 1; }

}  // namespace

void InstallStopRequestHandler() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopFlag != 0; }

void RequestStop() { stopFlag = 1; }

}  // namespace platform
