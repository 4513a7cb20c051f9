// Loading a dynamic library and finding its entry points by name.
#pragma once

#include <memory>
#include <string>

namespace platform {

// Paths are 8-bit (Windows-1252) text, as everywhere in the program.
class DynamicLibrary {
public:
    // Loads the file. A bare name (without a directory) is looked for in the
    // running program's directory first, then through the system's search.
    // Nothing on failure, with errorCode and errorText describing it (126:
    // the module was not found, 193: the file is no loadable library).
    static std::unique_ptr<DynamicLibrary> Open(const std::string& path, int& errorCode, std::string& errorText);

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of an exported entry point, or nullptr.
    void* EntryPoint(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// Whether the library file at this path is loaded into the process now.
bool IsLibraryLoaded(const std::string& path);

// The file of the loaded module (program or library) that holds this address.
std::string ModuleFileName(const void* addressInModule);

// The directory of the running program's file, with a trailing delimiter.
std::string ProgramDirectory();

}  // namespace platform
