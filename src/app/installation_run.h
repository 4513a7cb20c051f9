// The pieces of the installation run that do not depend on the form: the
// module table, the download request, one package's download and its
// extraction.
#pragma once

#include <string>
#include <vector>

#include "download_policy/download_policy.h"

namespace archive {
class TZipArchive;
}

namespace app {

// One module package: its name on the update server, its archive file and
// the directory it is unpacked into (both relative to the run's directories).
struct ModulePackage {
    const char* Name;
    const char* ArchiveFile;
    bool IntoSyncDir;  // false: the product directory
};

// The four module packages, in the order they are installed.
const std::vector<ModulePackage>& ModuleTable();

// The zip library: its file in the product directory, and the module name
// under which the update server delivers it.
inline constexpr const char* kZipLibraryFile = "ZipLib179.dll";
inline constexpr const char* kZipLibraryModule = "ziplib";

// The request for a module: the base URL followed by
// "checkupdatefile.php?id=%s&key=%s&module=%s", each value percent-encoded.
std::string UpdateRequestUrl(const std::string& baseUrl, const std::string& customerNumber,
                             const std::string& vatNumber, const std::string& module);

// Downloads the module's url into fileName. A status other than 202 raises
// "Fout %d bij downloaden van de modules" with the status; a 202 without a
// body raises "Geen gegevens ontvangen voor module %s" with the module.
void DownloadPackage(const std::string& module, const std::string& url, const std::string& fileName,
                     const download_policy::DownloadOptions& options);

// Tries the zip library just downloaded into directory: it must load and
// report a version the archive component accepts. Otherwise the file is
// deleted, so that the next run downloads it again, and the component's
// error is raised as "Unzip Error:" followed by its code and message.
void AcceptDownloadedZipLibrary(archive::TZipArchive& zipArchive, const std::string& directory);

// Unpacks the archive into the directory that holds it, then deletes it.
// An error recorded by the archive component raises "Unzip Error:" followed
// by its code and message; the archive then stays.
void ExtractArchive(archive::TZipArchive& zipArchive, const std::string& fileName);

}  // namespace app
