// Saving and loading shortcut files in our own writer and reader of the
// shell-link format.
#include "platform/shell_link_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "base/cp1252.h"
#include "platform/file_names.h"

namespace platform {

bool ShellLinkObject::Save(const std::string& fileName) const {
    const std::string native = base::Cp1252ToUtf8(ResolveNameForCreate(fileName));
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const std::string bytes = Serialize();
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

bool ShellLinkObject::Load(const std::string& fileName) {
    std::ifstream in(base::Cp1252ToUtf8(ResolveFileName(fileName)), std::ios::binary);
    if (!in) return false;
    return Deserialize(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace platform
