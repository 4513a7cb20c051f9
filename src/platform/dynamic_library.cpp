#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "base/cp1252.h"
#include "base/paths.h"

namespace platform {

namespace {

constexpr int kModuleNotFound = 126;
constexpr int kBadFormat = 193;

// Paths are 8-bit (Windows-1252) text; the system takes UTF-8.
void* Load(const std::string& path, int flags) { return dlopen(base::Cp1252ToUtf8(path).c_str(), flags); }

bool Exists(const std::string& path) { return access(base::Cp1252ToUtf8(path).c_str(), F_OK) == 0; }

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, int& errorCode, std::string& errorText) {
    errorCode = 0;
    errorText.clear();
    void* handle = nullptr;
    const bool bareName = path.find(base::PathDelim) == std::string::npos;
    if (bareName) {
        const std::string besideProgram = ProgramDirectory() + path;
        if (Exists(besideProgram)) handle = Load(besideProgram, RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) handle = Load(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        const bool exists = !bareName && Exists(path);
        errorCode = exists ? kBadFormat : kModuleNotFound;
        errorText = why ? base::Utf8ToCp1252(why) : (exists ? "The file is no valid library." : "The specified module could not be found.");
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::EntryPoint(const char* name) const { return dlsym(handle_, name); }

bool IsLibraryLoaded(const std::string& path) {
    void* handle = Load(path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

std::string ModuleFileName(const void* addressInModule) {
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    return base::Utf8ToCp1252(realpath(info.dli_fname, resolved) ? resolved : info.dli_fname);
}

std::string ProgramDirectory() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string(1, base::PathDelim);
    return base::ExtractFilePath(base::Utf8ToCp1252(std::string(buffer, static_cast<std::size_t>(n))));
}

}  // namespace platform
