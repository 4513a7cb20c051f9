/*
 * Runs a Windows-style command line on a POSIX system: the line is split, every argument is turned
 * from 8-bit text into UTF-8 (the program name after ResolveFileName), and the child is spawned in
 * the caller's environment and waited for. Environment lookups convert the name and the value the
 * same way.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/cp1252.h"
#include "platform/file_names.h"

extern char** environ;

namespace platform {
std::optional<int> StartProcessAndWait(const std::string& commandLine, int /*showWindow*/) {
    const std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty() || args[0].empty()) return std::nullopt;

    std::vector<std::string> nativeArgs;
    nativeArgs.reserve(args.size());
    nativeArgs.push_back(base::Cp1252ToUtf8(ResolveFileName(args[0])));
    for (std::size_t k = 1; k < args.size(); ++k) nativeArgs.push_back(base::Cp1252ToUtf8(args[k]));
    std::vector<char*> argv;
    // The pointers point into nativeArgs, which must keep its size and stay alive while argv is
    // used; the final null ends the list.
    for (std::string& a : nativeArgs) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // A bare program name is looked for along the search path; a name with a
    // directory is taken as it stands.
    const bool searchPath = nativeArgs[0].find('/') == std::string::npos;
    const int rc = searchPath ? ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                              : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return std::nullopt;

    int status = 0;
    // A wait cut short by a signal is retried; any other failure gives nothing.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example, a child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(base::Cp1252ToUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return base::Utf8ToCp1252(value);
}

}  // namespace platform
