#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "base/paths.h"

namespace platform {
namespace {

int MarkerFunction() { return 42; }

// A library every machine has, and one of its entry points. Windows has no
// system copy of zlib: a small library of the tests stands in for it there.
#ifdef _WIN32
constexpr const char* kLibrary = "platform_test_library.dll";
constexpr const char* kEntryPoint = "PlatformTestEntry";
#else
constexpr const char* kLibrary = "libz.so.1";
constexpr const char* kEntryPoint = "zlibVersion";
#endif

std::filesystem::path Utf8Path(const std::string& text) { return std::u8string(text.begin(), text.end()); }

TEST(DynamicLibrary, LoadsByBareNameAndFindsEntryPoints) {
    int error = -1;
    std::string text;
    auto library = DynamicLibrary::Open(kLibrary, error, text);
    ASSERT_TRUE(library) << text;
    EXPECT_EQ(error, 0);
    EXPECT_NE(library->EntryPoint(kEntryPoint), nullptr);
    EXPECT_EQ(library->EntryPoint("NoSuchEntryPoint"), nullptr);
}

TEST(DynamicLibrary, FailuresCarryWindowsErrorNumbers) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dynamic-library-test";
    std::filesystem::create_directories(dir);
    const std::string notALibrary = (dir / "ZipLib179.dll").string();
    std::ofstream(notALibrary) << "plain text, no library";

    int error = 0;
    std::string text;
    EXPECT_FALSE(DynamicLibrary::Open((dir / "missing.dll").string(), error, text));
    EXPECT_EQ(error, 126);
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(DynamicLibrary::Open("NoSuchLibrary179.dll", error, text));
    EXPECT_EQ(error, 126);
    EXPECT_FALSE(DynamicLibrary::Open(notALibrary, error, text));
    EXPECT_EQ(error, 193);
    EXPECT_FALSE(IsLibraryLoaded(notALibrary));
    std::filesystem::remove_all(dir);
}

// A library cut short (a download that ended early) is refused as no valid
// library instead of being mapped beyond its end, which kills the process.
#ifndef _WIN32
// An ELF library of the system, cut short as a download can be.
TEST(DynamicLibrary, ALibraryCutShortIsRefusedWithoutCrashing) {
    int error = -1;
    std::string text;
    const auto zlib = DynamicLibrary::Open("libz.so.1", error, text);
    ASSERT_TRUE(zlib) << text;
    std::ifstream original(ModuleFileName(zlib->EntryPoint("zlibVersion")), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(original)), {});
    ASSERT_GT(bytes.size(), 8192u);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dynamic-library-cut-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    // Cut inside the program headers, just after them, and in the first pages.
    for (const std::size_t length : {std::size_t{80}, std::size_t{1024}, std::size_t{4000}, std::size_t{8192}}) {
        const std::string cut = (dir / ("cut" + std::to_string(length) + ".dll")).string();
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, length);
        EXPECT_FALSE(DynamicLibrary::Open(cut, error, text)) << length;
        EXPECT_EQ(error, 193) << length;
        EXPECT_FALSE(IsLibraryLoaded(cut)) << length;
    }
    std::filesystem::remove_all(dir);
}
#endif

// Paths are Windows-1252 text in the program and UTF-8 for the system: a
// library in a folder named "Café ë€" loads and reports its own name back
// in the program's code page.
TEST(DynamicLibrary, PathsWithAccentsAndTheEuroSign) {
    int error = -1;
    std::string text;
    const auto zlib = DynamicLibrary::Open(kLibrary, error, text);
    ASSERT_TRUE(zlib) << text;
    const std::string original = ModuleFileName(zlib->EntryPoint(kEntryPoint));
    std::random_device random;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dynamic-library-test-" + std::to_string(random()));
    std::filesystem::create_directories(dir / Utf8Path("Caf\xC3\xA9 \xC3\xAB\xE2\x82\xAC"));
    std::filesystem::copy_file(original, dir / Utf8Path("Caf\xC3\xA9 \xC3\xAB\xE2\x82\xAC") / "ZipLib179.dll");
    const std::string path = dir.string() + base::PathDelim + "Caf\xE9 \xEB\x80" + base::PathDelim + "ZipLib179.dll";
    {
        const auto library = DynamicLibrary::Open(path, error, text);
        ASSERT_TRUE(library) << text;
        EXPECT_EQ(ModuleFileName(library->EntryPoint(kEntryPoint)), path);
        EXPECT_TRUE(IsLibraryLoaded(path));
    }
    EXPECT_FALSE(IsLibraryLoaded(path));
    std::filesystem::remove_all(dir);
}

TEST(DynamicLibrary, ProgramAndModuleNames) {
    const std::string directory = ProgramDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), base::PathDelim);
    const std::string module = ModuleFileName(reinterpret_cast<const void*>(&MarkerFunction));
    EXPECT_EQ(module.rfind(directory, 0), 0u) << module;  // this test program itself
    EXPECT_EQ(MarkerFunction(), 42);
}

}  // namespace
}  // namespace platform
