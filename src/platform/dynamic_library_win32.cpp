// Dynamic libraries through LoadLibraryA, GetProcAddress and FreeLibrary.
#include "platform/dynamic_library.h"

#include <windows.h>

#include "base/paths.h"
#include "platform/win32_error.h"

namespace platform {

namespace {

std::string ModulePath(HMODULE module) {
    // The string is built from the returned length, which is 0 on failure, so a failed lookup
    // gives an empty path.
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameA(module, buffer, MAX_PATH);
    return std::string(buffer, n);
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, int& errorCode, std::string& errorText) {
    errorCode = 0;
    errorText.clear();
    HMODULE handle = nullptr;
    // A name with no slash or backslash is tried in the program's directory first, but only when a
    // file of that name exists there.
    if (path.find_first_of("\\/") == std::string::npos) {
        const std::string besideProgram = ProgramDirectory() + path;
        if (::GetFileAttributesA(besideProgram.c_str()) != INVALID_FILE_ATTRIBUTES)
            handle = ::LoadLibraryA(besideProgram.c_str());
    }
    // If that fails, or the path holds a directory, the given path goes to LoadLibraryA and the
    // system's own search.
    if (!handle) handle = ::LoadLibraryA(path.c_str());
    if (!handle) {
        // The error is read right after the failed load, before other calls can replace it. The
        // system's number is passed on as it is, so 126 and 193 come from Windows, and so does any
        // other code.
        const DWORD code = ::GetLastError();
        errorCode = static_cast<int>(code);
        errorText = SystemErrorText(code);
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { ::FreeLibrary(static_cast<HMODULE>(handle_)); }

void* DynamicLibrary::EntryPoint(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// Finds only a module already loaded in this process, and raises no reference count, so nothing
// has to be freed.
bool IsLibraryLoaded(const std::string& path) { return ::GetModuleHandleA(path.c_str()) != nullptr; }

std::string ModuleFileName(const void* addressInModule) {
    HMODULE module = nullptr;
    // The flags look up the module that contains the address without raising its reference count,
    // so no handle has to be freed.
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<const char*>(addressInModule), &module))
        return {};
    return ModulePath(module);
}

// A null module stands for the running program's own file, and only its directory part is kept.
std::string ProgramDirectory() { return base::ExtractFilePath(ModulePath(nullptr)); }

}  // namespace platform
