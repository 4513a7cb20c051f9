/*
 * Provides the shared test fixture. Each test gets a fresh scratch directory under the temporary
 * root, named with a random number and removed with all its contents at teardown. Files are
 * written and read there byte for byte. Archives are made either by running Info-ZIP's zip through
 * the Linux peer's shell or by libzip with raw entry names, and a TZipArchive can be given the
 * installer's settings. Path and PathText build every path from root_, so SetUp must have run
 * before any helper is used.
 */
#include "archive_fixture.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "../support/linux_peer.h"

namespace archive::testing {

namespace {

// A directory of the build as this program names it (the Windows build sees
// the Linux file system as drive Z:).
std::string BuildDirectory(const std::string& relative) {
#ifdef _WIN32
    // VESTARO_BINARY_DIR is a string literal joined to "Z:" at compile time. The slashes are then
    // turned into backslashes, so a relative "/bin" ends the path in "\bin".
    std::string path = "Z:" VESTARO_BINARY_DIR + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
#else
    return VESTARO_BINARY_DIR + relative;
#endif
}

// Where the scratch directories go: below /tmp, where Info-ZIP's zip, a
// Linux program, can work in them on both builds.
fs::path ScratchRoot() {
#ifdef _WIN32
    return "Z:\\tmp";
#else
    return fs::temp_directory_path();
#endif
}

}  // namespace

std::string LibraryDirectory() { return BuildDirectory("/bin"); }
std::string LibraryV301Directory() { return BuildDirectory("/tests/ziplib-v301"); }
std::string FakeLibraryDirectory() { return BuildDirectory("/tests/ziplib-fake"); }

void ArchiveTest::SetUp() {
    std::random_device random;
    // The random suffix gives each test run its own directory. If a name were already taken,
    // create_directories would simply reuse it.
    root_ = ScratchRoot() / ("archive-test-" + std::to_string(random()));
    fs::create_directories(root_);
}

void ArchiveTest::TearDown() {
    std::error_code ec;
    // The error_code overload keeps teardown from throwing when the removal fails or root_ is
    // already gone.
    fs::remove_all(root_, ec);
}

void ArchiveTest::WriteFile(const std::string& relative, const std::string& content) {
    const fs::path path = Path(relative);
    // Parent directories are created first, so a nested name such as
    // "src/Sync/Klant/deep/note.txt" needs no setup beforehand.
    fs::create_directories(path.parent_path());
    // Binary mode writes the content unchanged, which the tests that patch archive bytes depend
    // on.
    std::ofstream(path, std::ios::binary) << content;
}

std::string ArchiveTest::ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ArchiveTest::Zip(const std::string& directory, const std::string& args) {
    const std::string command =
        "cd '" + linux_peer::LinuxPath(PathText(directory)) + "' && zip -q " + args + " >/dev/null && echo zipped";
    ASSERT_EQ(linux_peer::RunShell(command), "zipped\n") << command;
}

void ArchiveTest::MakeRawArchive(const std::string& archive,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(PathText(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : entries) {
        // With a last argument of 0, libzip does not free the buffer. The strings in entries stay
        // alive until zip_close, which is when libzip reads them.
        zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
        // ZIP_FL_ENC_RAW stores the name bytes as given, so tests can use names in any encoding.
        ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
    }
    // The archive is written to disk only here; if zip_close fails, no file is produced.
    ASSERT_EQ(zip_close(z), 0);
}

void ArchiveTest::ConfigureLikeInstaller(TZipArchive& zip, const std::string& libraryDirectory) {
    zip.ExtrOptions = ExtrDirNames | ExtrOverWrite;
    zip.SetLanguage("NL");
    zip.Password = kPackagePassword;
    zip.SetPasswordReqCount(1);
    zip.Unattended = true;
    zip.Verbose = true;
    zip.SetDll_Load(false);
    zip.SetDLLDirectory(libraryDirectory);
}

void ArchiveTest::OpenIntoEmptyDirectory(TZipArchive& zip, const std::string& archive, const std::string& directory) {
    // Emptying the target first keeps files from an earlier loop pass from being taken for
    // extracted output.
    fs::remove_all(Path(directory));
    fs::create_directories(Path(directory));
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText(directory);
    zip.SetZipFileName(PathText(archive));
}

}  // namespace archive::testing
