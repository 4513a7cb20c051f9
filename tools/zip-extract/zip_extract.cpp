// zip-extract ARCHIVE [--library DIR]
// Unpacks ARCHIVE into its own directory exactly as the installation does:
// stored directory names recreated, existing files overwritten, the fixed
// package password, nobody asked anything.
#include <iostream>
#include <string>

#include "archive/zip_archive.h"
#include "base/cp1252.h"
#include "base/paths.h"

namespace {

int Usage() {
    std::cerr << "usage: zip-extract ARCHIVE [--library DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string archiveName;
    std::string libraryDirectory;
    for (int i = 1; i < argc; ++i) {
        // The program's paths are Windows-1252 text; the command line and
        // the terminal speak UTF-8.
        const std::string arg = base::Utf8ToCp1252(argv[i]);
        if (arg == "--library" && i + 1 < argc)
            libraryDirectory = base::Utf8ToCp1252(argv[++i]);
        else if (!arg.empty() && arg[0] != '-' && archiveName.empty())
            archiveName = arg;
        else
            return Usage();
    }
    if (archiveName.empty()) return Usage();

    archive::TZipArchive zip;
    zip.ExtrOptions = archive::ExtrDirNames | archive::ExtrOverWrite;
    zip.SetLanguage("NL");
    zip.Password = "marlowe ";
    zip.SetPasswordReqCount(1);
    zip.Unattended = true;
    zip.Verbose = true;
    zip.Trace = false;
    zip.SetDll_Load(false);
    if (!libraryDirectory.empty()) zip.SetDLLDirectory(libraryDirectory);

    zip.ExtrBaseDir = base::ExtractFilePath(archiveName);
    zip.SetZipFileName(archiveName);
    zip.ExtractFiles();
    if (zip.ErrorCode() != 0 || zip.FullErrorCode() != 0) {
        std::cout << "ErrorCode: " << zip.ErrorCode() << "\n"
                  << "FullErrorCode: " << zip.FullErrorCode() << "\n"
                  << "ErrorMessage: " << base::Cp1252ToUtf8(zip.ErrorMessage()) << "\n";
        return 1;
    }
    std::cout << zip.SuccessCount() << "\n";
    return 0;
}
