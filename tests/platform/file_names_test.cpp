/*
 * Checks name lookup on the real file system: an exact spelling wins over case-insensitive
 * matches, otherwise a match in any case gives the spelling on disk, and a name with no match
 * comes back unchanged. FileExists, DirectoryExists and DeleteFile find names the same way, and a
 * directory is not a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/file_names.h"

using namespace platform;

TEST(FileNames, ExactMatchWinsElseCaseInsensitiveMatch) {
    // mkdtemp fills in the XXXXXX in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/vestaro-names-XXXXXX";
    const std::string dir = std::string(mkdtemp(tmpl)) + "/";
    std::filesystem::create_directories(dir + "Global");
    std::ofstream(dir + "Global/WINKEL.DAT") << "x";
    std::ofstream(dir + "Global/winkel.dat") << "y";
    std::ofstream(dir + "Global/Tabula.Lck") << "z";

    EXPECT_EQ(ResolveFileName(dir + "Global/winkel.dat"), dir + "Global/winkel.dat");
    EXPECT_EQ(ResolveFileName(dir + "GLOBAL/tabula.lck"), dir + "Global/Tabula.Lck");
    EXPECT_EQ(ResolveFileName(dir + "global/new.dat"), dir + "global/new.dat");
    EXPECT_TRUE(FileExists(dir + "GLOBAL/TABULA.LCK"));
    EXPECT_TRUE(DirectoryExists(dir + "gLoBaL/"));
    EXPECT_FALSE(FileExists(dir + "global"));

    EXPECT_TRUE(ForceDirectories(dir + "a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "a/b/c"));
    EXPECT_TRUE(DeleteFile(dir + "GLOBAL/TABULA.LCK"));
    EXPECT_FALSE(FileExists(dir + "Global/Tabula.Lck"));
    std::filesystem::remove_all(dir);
}
