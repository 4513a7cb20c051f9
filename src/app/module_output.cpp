/*
 * Writes what the sync programs need into the product's Sync/Klant subdirectory: a settings INI,
 * two weekly task files and four shortcuts, two opening each program's setup and two handing a
 * task file to the task tool. InstallDirFromText and SyncDirOf derive the directories, so the form
 * and this writer agree on them.
 */
#include "app/module_output.h"

#include <initializer_list>

#include "app/shell_link.h"
#include "base/paths.h"
#include "platform/text_file.h"

namespace app {
namespace {

void WriteTextFile(const std::string& fileName, std::initializer_list<std::string> lines) {
    platform::TextFileWriter file(fileName);
    for (const std::string& line : lines) file.WriteLine(line);
    file.Close();
}

void WriteTaskFile(const std::string& syncDir, const std::string& fileName, const std::string& taskName,
                   const std::string& comment) {
    // ApplicationName is the sync directory plus the task name, e.g. UploadViradEvid gives
    // Sync/Klant/UploadViradEvid.exe, the same program the setup shortcuts start.
    WriteTextFile(syncDir + fileName, {
        "<Task>",
        "<Taskname>" + taskName + "</Taskname>",
        "<ApplicationName>" + syncDir + taskName + ".exe</ApplicationName>",
        "<Comments>" + comment + "</Comments>",
        "<TriggerType>ttWeekly</TriggerType>",
        "<WeeksInterval>1</WeeksInterval>",
        // Monday to Saturday in the task scheduler's weekly day bits.
        "<rgfDaysOfTheWeek>126</rgfDaysOfTheWeek>",
        "</Task>",
    });
}

// The one link object is reused; every field is assigned on each call, so nothing carries over
// between shortcuts.
void WriteShortcut(TShellLink& link, const std::string& linkFile, const std::string& description,
                   const std::string& programFile, const std::string& arguments) {
    link.LinkFile = linkFile;
    link.Description = description;
    link.ProgramFile = programFile;
    link.Arguments = arguments;
    link.Write();
}

// The quotes keep a task file path containing spaces together as one argument.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string InstallDirFromText(const std::string& directoryText) {
    return base::IncludeTrailingPathDelimiter(directoryText);
}

std::string SyncDirOf(const std::string& installDir) {
    // For example, a product directory "D:\Vestaro\" gives "D:\Vestaro\Sync\Klant\".
    return installDir + "Sync" + base::PathDelim + "Klant" + base::PathDelim;
}

void WriteModuleOutput(const std::string& directoryText, const std::string& companyCode,
                       const std::string& emailText, TShellLink& shellLink) {
    const std::string installDir = InstallDirFromText(directoryText);
    const std::string syncDir = SyncDirOf(installDir);

    // The directory is written with its trailing delimiter, as derived above, not as the user
    // typed it.
    WriteTextFile(syncDir + "viradevid.ini", {
        "[SETUP]",
        "VESTARO_DIRECTORY=" + installDir,
        "BEDRIJF_ID=" + companyCode,
        "EMAILADRES=" + emailText,
    });
    WriteTaskFile(syncDir, UploadTaskFileName, "UploadViradEvid", "Upload klanten voor synchronisatie");
    WriteTaskFile(syncDir, DownloadTaskFileName, "DownloadViradEvid", "Download klanten voor synchronisatie");

    // Both scheduling shortcuts start this tool from the product directory with the quoted task
    // file as argument.
    const std::string taskTool = installDir + TaskToolFileName;
    WriteShortcut(shellLink, syncDir + "UploadViradEvid Instellingen.lnk", "UploadViradEvid - Instellingen",
                  syncDir + "UploadViradEvid.exe", "-setup");
    WriteShortcut(shellLink, syncDir + "DownloadViradEvid Instellingen.lnk", "DownloadViradEvid - Instellingen",
                  syncDir + "DownloadViradEvid.exe", "-setup");
    WriteShortcut(shellLink, syncDir + "UploadViradEvid Taak inplannen.lnk", "UploadViradEvid - Taak inplannen",
                  taskTool, Quoted(syncDir + UploadTaskFileName));
    WriteShortcut(shellLink, syncDir + "DownloadViradEvid Taak inplannen.lnk", "DownloadViradEvid - Taak inplannen",
                  taskTool, Quoted(syncDir + DownloadTaskFileName));
}

}  // namespace app
