#include "platform/text_file.h"

#include "base/exception.h"
#include "base/paths.h"
#include "platform/environment.h"
#include "platform/os_error.h"

namespace platform {

TextFileWriter::TextFileWriter(const std::string& fileName) : fileName_(fileName) {
    if (const std::uint32_t error = SystemEnvironment().Create(fileName, false, file_)) Fail(error);
}

TextFileWriter::~TextFileWriter() = default;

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
    if (done < 0) Fail(File::LastError());
    if (static_cast<std::size_t>(done) != bytes.size()) throw base::EInOutError(IN_OUT_DISK_FULL);
    written_ += bytes.size();
}

void TextFileWriter::Close() { file_.reset(); }

}  // namespace platform
