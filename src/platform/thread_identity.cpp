#include "platform/thread_identity.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace platform {

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

void LowerCurrentThreadPriority() {
    // On Linux the nice value of a thread is its own.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), 1);
}

}  // namespace platform
