#include "platform/file_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/cp1252.h"
#include "base/paths.h"
#include "base/text.h"

namespace platform {
namespace {

bool Exists(const std::string& nativePath) {
    struct stat st;
    return ::stat(nativePath.c_str(), &st) == 0;
}

// Finds an entry of directory dir (native) matching name (8-bit) ignoring case.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!d) return false;
    while (dirent* e = ::readdir(d.get())) {
        const std::string entry = base::Utf8ToCp1252(e->d_name);
        if (base::SameText(entry, name)) {
            found = e->d_name;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ResolveFileName(const std::string& path) {
    const std::string native = base::Cp1252ToUtf8(path);
    if (path.empty() || Exists(native)) return path;

    // Walk the components; keep the exact spelling where it exists.
    std::string resolved;
    std::size_t i = 0;
    if (path[0] == base::PathDelim) {
        resolved = "/";
        i = 1;
    }
    while (i <= path.size()) {
        std::size_t j = path.find(base::PathDelim, i);
        if (j == std::string::npos) j = path.size();
        const std::string component = path.substr(i, j - i);
        if (!component.empty()) {
            std::string candidate = resolved + base::Cp1252ToUtf8(component);
            if (!Exists(candidate)) {
                std::string found;
                if (component == "." || component == ".." ||
                    !FindIgnoringCase(resolved, component, found))
                    return path;
                candidate = resolved + found;
            }
            resolved = candidate;
            if (j < path.size()) resolved += '/';
        }
        i = j + 1;
    }
    return base::Utf8ToCp1252(resolved);
}

std::string ResolveNameForCreate(const std::string& path) {
    const std::string existing = ResolveFileName(path);
    if (existing != path) return existing;
    const std::string directory = base::ExtractFilePath(path);
    if (directory.empty()) return path;
    return ResolveFileName(directory) + base::ExtractFileName(path);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(base::Cp1252ToUtf8(ResolveFileName(path)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(base::Cp1252ToUtf8(ResolveFileName(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
    const std::string dir = base::ExcludeTrailingPathDelimiter(path);
    if (dir.empty() || DirectoryExists(dir)) return true;
    const std::string parent = base::ExtractFilePath(dir);
    if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
    const std::string native = base::Cp1252ToUtf8(dir);
    return ::mkdir(native.c_str(), 0777) == 0 || errno == EEXIST;
}

bool DeleteFile(const std::string& path) {
    return ::unlink(base::Cp1252ToUtf8(ResolveFileName(path)).c_str()) == 0;
}

}  // namespace platform
