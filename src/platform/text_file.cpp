#include "platform/text_file.h"

#include <exception>

#include "base/exception.h"
#include "base/paths.h"
#include "platform/environment.h"
#include "platform/os_error.h"

namespace platform {

TextFileWriter::TextFileWriter(const std::string& fileName)
    : fileName_(fileName), exceptionsAtStart_(std::uncaught_exceptions()) {
    Environment& environment = SystemEnvironment();
    if (environment.DirectoryExists(fileName)) Fail(ERROR_ACCESS_DENIED);
    if (environment.FileExists(fileName)) {
        // As when it is created over, a file that may not be written is not
        // replaced.
        std::unique_ptr<File> existing;
        if (const std::uint32_t error = environment.Open(fileName, true, false, existing)) Fail(error);
        if (existing->ReadOnly()) Fail(ERROR_ACCESS_DENIED);
    } else if (environment.Open(fileName, true, false, file_) == 0) {
        // Something that opens but is neither a regular file nor a directory
        // is a device: written in place.
        return;
    }
    file_.reset();
    partName_ = fileName + ".tmp";
    if (const std::uint32_t error = environment.Create(partName_, false, file_)) {
        partName_.clear();
        Fail(error);
    }
}

TextFileWriter::~TextFileWriter() {
    if (failed_ || std::uncaught_exceptions() > exceptionsAtStart_) {
        Discard();
        return;
    }
    try {
        Close();
    } catch (const std::exception&) {
        // Close() removed what it could not rename; a destructor cannot report it.
    }
}

void TextFileWriter::Discard() {
    file_.reset();
    if (!partName_.empty()) SystemEnvironment().Remove(partName_);
    partName_.clear();
}

void TextFileWriter::Fail(std::uint32_t windowsError) const {
    if (windowsError == ERROR_DISK_FULL || windowsError == ERROR_HANDLE_DISK_FULL)
        throw base::EInOutError(IN_OUT_DISK_FULL);
    // A missing directory on the way to the file is "path not found".
    if (windowsError == ERROR_FILE_NOT_FOUND) {
        const std::string directory = base::ExtractFilePath(fileName_);
        if (!directory.empty() && !SystemEnvironment().DirectoryExists(directory))
            windowsError = ERROR_PATH_NOT_FOUND;
    }
    throw base::EInOutError(static_cast<int>(windowsError));
}

void TextFileWriter::WriteLine(const std::string& line) {
    if (!file_) throw base::EInOutError(ERROR_INVALID_HANDLE);
    const std::string bytes = line + "\r\n";
    const std::int64_t done = file_->WriteAt(written_, bytes.data(), bytes.size());
    if (done < 0 || static_cast<std::size_t>(done) != bytes.size()) failed_ = true;
    if (done < 0) Fail(File::LastError());
    if (static_cast<std::size_t>(done) != bytes.size()) throw base::EInOutError(IN_OUT_DISK_FULL);
    written_ += bytes.size();
}

void TextFileWriter::Close() {
    if (failed_) {
        Discard();
        return;
    }
    file_.reset();
    if (partName_.empty()) return;
    const std::string partName = std::move(partName_);
    partName_.clear();
    if (const std::uint32_t error = SystemEnvironment().Rename(partName, fileName_)) {
        SystemEnvironment().Remove(partName);
        Fail(error);
    }
}

}  // namespace platform
