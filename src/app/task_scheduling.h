// Registering the module's two weekly tasks on Finish, by starting the task
// tool with each task file.
#pragma once

#include <functional>
#include <string>

namespace app {

// Asks a Yes/No question; true for Yes.
using AskConfirmationFunc = std::function<bool(const std::string& message)>;

// Starts the program of commandLine followed directly by parameters, with
// the given show-window value, and waits for it to end. Returns its exit
// code, or -1 when it could not be started. The command line has no length
// limit.
int RunAndWait(const std::string& commandLine, const std::string& parameters, int showWindow);

// The task tool's command line for a task file: the quoted tool path, a
// blank and the quoted task file path.
std::string TaskToolCommandLine(const std::string& installDir, const std::string& syncDir,
                                const std::string& taskFileName);

// After a completed installation asks, in order, whether to schedule the
// upload task and whether to schedule the download task, and starts the
// task tool for each Yes, waiting for it. A tool that cannot be started is
// ignored. Asks nothing when the installation was not completed.
void ScheduleTasks(bool installCompleted, const AskConfirmationFunc& askConfirmation,
                   const std::string& installDir, const std::string& syncDir);

}  // namespace app
