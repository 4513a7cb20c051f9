/*
 * Registers the upload and download tasks by running the task tool from the install directory on
 * each task file in the module directory, with one confirmation per task. TaskToolCommandLine
 * builds each quoted command, RunAndWait starts it and blocks until it ends, and ScheduleTasks
 * ignores the exit code.
 */
#include "app/task_scheduling.h"

#include "app/module_output.h"
#include "platform/process.h"

namespace app {
namespace {

constexpr int SW_SHOWNORMAL_WINDOW = 5;  // show the window as it is

}  // namespace

int RunAndWait(const std::string& commandLine, const std::string& parameters, int showWindow) {
    const auto exitCode = platform::StartProcessAndWait(commandLine + parameters, showWindow);
    // An empty result means the process never started; a program that itself exits with -1 looks
    // the same.
    return exitCode ? *exitCode : -1;
}

std::string TaskToolCommandLine(const std::string& installDir, const std::string& syncDir,
                                const std::string& taskFileName) {
    // The tool's path is quoted so that a blank in it cannot start another program.
    return "\"" + installDir + TaskToolFileName + "\" \"" + syncDir + taskFileName + "\"";
}

void ScheduleTasks(bool installCompleted, const AskConfirmationFunc& askConfirmation,
                   const std::string& installDir, const std::string& syncDir) {
    if (!installCompleted) return;
    if (askConfirmation("Wenst u de UploadViradEvid als taak in te plannen ?"))
        RunAndWait(TaskToolCommandLine(installDir, syncDir, UploadTaskFileName), "", SW_SHOWNORMAL_WINDOW);
    // Asked even when the upload was declined or its tool failed.
    if (askConfirmation("Wenst u de DownloadViradEvid als taak in te plannen ?"))
        RunAndWait(TaskToolCommandLine(installDir, syncDir, DownloadTaskFileName), "", SW_SHOWNORMAL_WINDOW);
}

}  // namespace app
