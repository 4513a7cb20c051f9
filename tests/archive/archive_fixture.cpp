#include "archive_fixture.h"

#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace archive::testing {

std::string LibraryDirectory() { return VESTARO_BINARY_DIR "/bin"; }
std::string LibraryV301Directory() { return VESTARO_BINARY_DIR "/tests/ziplib-v301"; }
std::string FakeLibraryDirectory() { return VESTARO_BINARY_DIR "/tests/ziplib-fake"; }

void ArchiveTest::SetUp() {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("archive-test-" + std::to_string(random()));
    fs::create_directories(root_);
}

void ArchiveTest::TearDown() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void ArchiveTest::WriteFile(const std::string& relative, const std::string& content) {
    const fs::path path = Path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ArchiveTest::ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ArchiveTest::Zip(const std::string& directory, const std::string& args) {
    const std::string command = "cd '" + PathText(directory) + "' && zip -q " + args + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void ArchiveTest::MakeRawArchive(const std::string& archive,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(PathText(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
    }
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
    fs::remove_all(Path(directory));
    fs::create_directories(Path(directory));
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText(directory);
    zip.SetZipFileName(PathText(archive));
}

}  // namespace archive::testing
