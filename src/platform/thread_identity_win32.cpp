/*
 * Reports the computer name and the process and thread identifiers through the Windows calls, and
 * drops the calling thread one step below normal priority, ignoring a refusal.
 */
#include "platform/thread_identity.h"

#include <windows.h>

namespace platform {

std::string HostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameA(name, &size)) return "";
    return std::string(name, size);
}

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

std::uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

void LowerCurrentThreadPriority() { (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace platform
