// What the installed module needs to run: its settings file, the two task
// files for the task tool and four shortcuts, all in the module directory.
#pragma once

#include <string>

namespace app {

class TShellLink;

// The product directory as entered, with a trailing path delimiter.
std::string InstallDirFromText(const std::string& directoryText);
// The module directory below it: "Sync", "Klant", each with a delimiter.
std::string SyncDirOf(const std::string& installDir);

// The names the task files are written under, in the module directory.
inline constexpr const char* UploadTaskFileName = "uploadklantsync.xml";
inline constexpr const char* DownloadTaskFileName = "downloadklantsync.xml";
inline constexpr const char* TaskToolFileName = "ViveDuro.exe";

// Writes, in this order, "viradevid.ini", "uploadklantsync.xml",
// "downloadklantsync.xml" and the four shortcuts into the module directory
// of directoryText. Each text line ends with CR LF; values are written as
// they are. Raises base::EInOutError on the first file that fails; files
// completed before it stay.
void WriteModuleOutput(const std::string& directoryText, const std::string& companyCode,
                       const std::string& emailText, TShellLink& shellLink);

}  // namespace app
