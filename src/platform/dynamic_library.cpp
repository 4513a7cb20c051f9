#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/cp1252.h"
#include "base/paths.h"

namespace platform {

namespace {

constexpr int kModuleNotFound = 126;
constexpr int kBadFormat = 193;

// Paths are 8-bit (Windows-1252) text; the system takes UTF-8.
void* Load(const std::string& path, int flags) { return dlopen(base::Cp1252ToUtf8(path).c_str(), flags); }

bool Exists(const std::string& path) { return access(base::Cp1252ToUtf8(path).c_str(), F_OK) == 0; }

// Whether the program header table or a loadable segment reaches beyond the
// end of a file of size bytes.
template <typename Header, typename ProgramHeader>
bool SegmentsBeyondEnd(std::ifstream& in, std::uint64_t size) {
    Header header;
    if (!in.seekg(0) || !in.read(reinterpret_cast<char*>(&header), sizeof header)) return true;
    // A table of another entry size is refused by the loader itself.
    if (header.e_phentsize != sizeof(ProgramHeader)) return false;
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (header.e_phoff > size || tableSize > size - header.e_phoff) return true;
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment;
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return true;
        if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return true;
    }
    return false;
}

// A library file cut short (a download that ended early) is mapped beyond
// its end by the loader, and touching those pages kills the process with
// SIGBUS: such a file is refused before it is loaded. Files that are no
// library of this machine's byte order are left to the loader to refuse.
bool CutShort(const std::string& path) {
    std::ifstream in(base::Cp1252ToUtf8(path), std::ios::binary | std::ios::ate);
    if (!in) return false;
    const auto end = in.tellg();
    if (end < 0) return false;
    const auto size = static_cast<std::uint64_t>(end);
    unsigned char ident[EI_NIDENT];
    if (!in.seekg(0) || !in.read(reinterpret_cast<char*>(ident), sizeof ident)) return false;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    const bool littleEndian = ident[EI_DATA] == ELFDATA2LSB;
    if (littleEndian != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) return false;
    if (ident[EI_CLASS] == ELFCLASS64) return SegmentsBeyondEnd<Elf64_Ehdr, Elf64_Phdr>(in, size);
    if (ident[EI_CLASS] == ELFCLASS32) return SegmentsBeyondEnd<Elf32_Ehdr, Elf32_Phdr>(in, size);
    return false;
}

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
    if (!handle && !bareName && CutShort(path)) {
        errorCode = kBadFormat;
        errorText = "The file is no valid library.";
        return nullptr;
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
