// The archive engine: reads an archive's directory and runs the extraction
// through the zip library.
#pragma once

#include <string>
#include <vector>

#include "archive/zip_directory.h"
#include "archive/zip_dynamic_bind.h"

namespace archive {

class TZAWorker : public TZADynamicBind {
public:
    using TZADynamicBind::TZADynamicBind;

    // Reads the directory list of the archive; errors are recorded. False
    // when the directory could not be read.
    bool ReadDirectory(const std::string& zipFileName);
    // The extract path: archive file to directory. Archive and library
    // errors are recorded, not raised.
    void ExtractFiles(const std::string& zipFileName);

    const std::vector<TZipDirEntry>& Directory() const { return directory_; }
    const std::string& ZipComment() const { return zipComment_; }
    bool Spanned() const { return spanned_; }
    int SuccessCount() const { return successCount_; }

private:
    std::string CheckedDestination();
    void RunExtraction(const std::string& zipFileName);

    std::vector<TZipDirEntry> directory_;
    // Records of the last directory read, kept in the list or not (0 when
    // the read failed): an archive of directory entries alone has an empty
    // list and is still a valid archive to extract.
    int recordsRead_ = 0;
    std::string zipComment_;
    bool spanned_ = false;
    int successCount_ = 0;
    bool extracting_ = false;
};

}  // namespace archive
