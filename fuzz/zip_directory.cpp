// The zip end record and central directory as the archive component reads
// them when an archive is named: the input is the archive file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/zip_archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archiveName = fuzz::ScratchDirectory() + "archive.zip";
    fuzz::WriteFile(archiveName, std::string_view(reinterpret_cast<const char*>(data), size));
    archive::TZipArchive zip;
    zip.Unattended = true;
    zip.SetZipFileName(archiveName);
    for (const archive::TZipDirEntry& entry : zip.DirEntries()) (void)entry.IsDirOnly();
    (void)zip.ErrorMessage();
    return 0;
}
