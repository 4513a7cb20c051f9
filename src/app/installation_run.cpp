#include "app/installation_run.h"

#include "archive/zip_archive.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/paths.h"
#include "http/uri.h"
#include "i18n/translation.h"
#include "platform/file_names.h"

namespace app {
namespace {

// The archive component's error as the wizard reports it.
base::Exception UnzipError(const archive::TZipArchive& zipArchive) {
    return base::Exception(i18n::Translate("Unzip Error:") +
                           base::Format("%d: %s", {zipArchive.ErrorCode(), zipArchive.ErrorMessage()}));
}

}  // namespace

const std::vector<ModulePackage>& ModuleTable() {
    static const std::vector<ModulePackage> table = {
        {"inst_upgbg", "inst_upgbg.zip", false},
        {"viveduro", "viveduro.zip", false},
        {"uploadklantsync", "uploadklantsync.zip", true},
        {"downloadklantsync", "downloadklantsync.zip", true},
    };
    return table;
}

std::string UpdateRequestUrl(const std::string& baseUrl, const std::string& customerNumber,
                             const std::string& vatNumber, const std::string& module) {
    return baseUrl + base::Format("checkupdatefile.php?id=%s&key=%s&module=%s",
                                  {http::PercentEncode(customerNumber), http::PercentEncode(vatNumber),
                                   http::PercentEncode(module)});
}

void DownloadPackage(const std::string& module, const std::string& url, const std::string& fileName,
                     const download_policy::DownloadOptions& options) {
    const download_policy::DownloadResult result = download_policy::DownloadFile(url, fileName, options);
    if (result.StatusCode != download_policy::kDownloadAccepted)
        throw base::Exception(base::Format("Fout %d bij downloaden van de modules", {result.StatusCode}));
    // A 202 without a body installs nothing; its status is no error to show.
    if (!result.Stored()) throw base::Exception(base::Format("Geen gegevens ontvangen voor module %s", {module}));
}

void AcceptDownloadedZipLibrary(archive::TZipArchive& zipArchive, const std::string& directory) {
    zipArchive.SetDLLDirectory(directory);
    zipArchive.SetDll_Load(true);
    const bool loaded = zipArchive.Dll_Load();
    zipArchive.SetDll_Load(false);
    if (loaded) return;
    platform::DeleteFile(base::IncludeTrailingPathDelimiter(directory) + kZipLibraryFile);
    throw UnzipError(zipArchive);
}

void ExtractArchive(archive::TZipArchive& zipArchive, const std::string& fileName) {
    zipArchive.ExtrBaseDir = base::ExtractFilePath(fileName);
    zipArchive.SetZipFileName(fileName);
    zipArchive.ExtractFiles();
    // Every recorded error counts, also those the component finds itself
    // (library missing, archive missing or no zip archive): such an archive
    // must not be deleted as if it had been unpacked.
    if (zipArchive.ErrorCode() != 0) throw UnzipError(zipArchive);
    platform::DeleteFile(fileName);
}

}  // namespace app
