#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "base/paths.h"

namespace platform {

namespace {

constexpr int kModuleNotFound = 126;
constexpr int kBadFormat = 193;

void* Load(const std::string& path, int flags) { return dlopen(path.c_str(), flags); }

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, int& errorCode, std::string& errorText) {
    errorCode = 0;
    errorText.clear();
    void* handle = nullptr;
    const bool bareName = path.find(base::PathDelim) == std::string::npos;
    if (bareName) {
        const std::string besideProgram = ProgramDirectory() + path;
        if (access(besideProgram.c_str(), F_OK) == 0) handle = Load(besideProgram, RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) handle = Load(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        const bool exists = !bareName && access(path.c_str(), F_OK) == 0;
        errorCode = exists ? kBadFormat : kModuleNotFound;
        errorText = why ? why : (exists ? "The file is no valid library." : "The specified module could not be found.");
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
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

std::string ProgramDirectory() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string(1, base::PathDelim);
    return base::ExtractFilePath(std::string(buffer, static_cast<std::size_t>(n)));
}

}  // namespace platform
