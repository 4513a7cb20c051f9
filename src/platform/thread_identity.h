// Who is running: the computer's host name, the process and thread
// identifiers, and a lower priority for background threads.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The computer's host name as the system reports it ("" when unknown).
std::string HostName();
std::uint32_t CurrentProcessId();
// The operating system's identifier of the calling thread.
std::uint32_t CurrentThreadId();
// Asks the system to run the calling thread below normal priority; a
// refusal is not an error.
void LowerCurrentThreadPriority();

}  // namespace platform
