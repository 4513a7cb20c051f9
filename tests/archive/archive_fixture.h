// Working directories, archives made by Info-ZIP or by hand, and the
// component set up as the installation sets it up.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_archive.h"

namespace archive::testing {

namespace fs = std::filesystem;

inline constexpr const char* kPackagePassword = "marlowe ";

std::string LibraryDirectory();      // the real library
std::string LibraryV301Directory();  // a build reporting version 301
std::string FakeLibraryDirectory();  // the fake of fake_ziplib.cpp

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path Path(const std::string& relative) const { return root_ / relative; }
    std::string PathText(const std::string& relative) const { return Path(relative).string(); }
    void WriteFile(const std::string& relative, const std::string& content);
    static std::string ReadFile(const fs::path& path);
    // Runs Info-ZIP's zip in the directory: "zip -q ARGS".
    void Zip(const std::string& directory, const std::string& args);
    // An archive with entries of any name, written by libzip (stored, no password).
    void MakeRawArchive(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& entries);

    // The installation's settings: directory names, overwrite, the package
    // password, unattended, verbose; the library from the build.
    static void ConfigureLikeInstaller(TZipArchive& zip, const std::string& libraryDirectory = LibraryDirectory());
    // Configures zip like the installer to unpack archive into the directory,
    // emptied first, and reads the archive's directory.
    void OpenIntoEmptyDirectory(TZipArchive& zip, const std::string& archive, const std::string& directory);

private:
    fs::path root_;
};

}  // namespace archive::testing
