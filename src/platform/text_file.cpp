#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/cp1252.h"
#include "base/exception.h"
#include "base/paths.h"
#include "platform/file_names.h"
#include "platform/os_error.h"

namespace platform {

TextFileWriter::TextFileWriter(const std::string& fileName) : fileName_(fileName) {
    const std::string native = base::Cp1252ToUtf8(ResolveNameForCreate(fileName));
    fd_ = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw base::EInOutError(WindowsErrorForPath(errno, fileName_));
}

TextFileWriter::~TextFileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void TextFileWriter::Fail(int errnoValue) {
    if (errnoValue == ENOSPC || errnoValue == EDQUOT || errnoValue == EFBIG)
        throw base::EInOutError(IN_OUT_DISK_FULL);
    throw base::EInOutError(WindowsErrorForPath(errnoValue, fileName_));
}

void TextFileWriter::WriteLine(const std::string& line) {
    if (fd_ < 0) throw base::EInOutError(ERROR_INVALID_HANDLE);
    const std::string bytes = line + "\r\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) throw base::EInOutError(IN_OUT_DISK_FULL);
        done += static_cast<std::size_t>(n);
    }
}

void TextFileWriter::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

}  // namespace platform
