/*
 * Tests TShellLink, which holds a shortcut's properties as public fields, saves them to LinkFile
 * with Write and loads them with Read. Most tests set the fields, write, read into a fresh object
 * and compare the two. Some patch raw bytes of the written file to reach states that Write cannot
 * produce.
 */
#include <gtest/gtest.h>

#include "../platform/scratch_dir.h"
#include "app/shell_link.h"

using namespace app;

namespace {

TEST(ShellLink, Defaults) {
    const TShellLink link;
    EXPECT_EQ(link.Arguments, "");
    EXPECT_EQ(link.IconIndex, 0u);
    EXPECT_EQ(link.HotKey, 0);
    EXPECT_EQ(link.WindowState, TWindowState::wsNormal);
    EXPECT_EQ(link.WorkingDirectory, "");
}

TEST(ShellLink, WriteAndReadBackEveryProperty) {
    ScratchDir dir;
    // Runs once for each window state. The reader starts in a different state, so a match proves
    // that Read set the value.
    for (TWindowState state : {TWindowState::wsNormal, TWindowState::wsMinimized, TWindowState::wsMaximized}) {
        TShellLink out;
        out.LinkFile = dir.Path() + "t.lnk";
        out.ProgramFile = dir.Path() + "bin/tool.exe";
        out.Arguments = "-setup \"x y\"";
        out.Description = "Tool - Instellingen";
        out.IconFile = dir.Path() + "tool.ico";
        out.IconIndex = 2;
        out.HotKey = 0x0354;
        out.WindowState = state;
        out.WorkingDirectory = "/work";
        out.Write();

        TShellLink in;
        in.LinkFile = out.LinkFile;
        in.WindowState = state == TWindowState::wsNormal ? TWindowState::wsMaximized : TWindowState::wsNormal;
        in.Read();
        EXPECT_EQ(in.ProgramFile, out.ProgramFile);
        EXPECT_EQ(in.Arguments, out.Arguments);
        EXPECT_EQ(in.Description, out.Description);
        EXPECT_EQ(in.IconFile, out.IconFile);
        EXPECT_EQ(in.IconIndex, 2u);
        EXPECT_EQ(in.HotKey, 0x0354);
        EXPECT_EQ(in.WindowState, state);
        EXPECT_EQ(in.WorkingDirectory, "/work");
    }
    // Only these three show commands map to states; 5 is none of them, which a later test relies
    // on.
    EXPECT_EQ(ShowCommandOf(TWindowState::wsNormal), 1u);
    EXPECT_EQ(ShowCommandOf(TWindowState::wsMinimized), 6u);
    EXPECT_EQ(ShowCommandOf(TWindowState::wsMaximized), 3u);
}

TEST(ShellLink, EmptyWorkingDirectoryTakesTheFirstProgramsDirectoryAndKeepsIt) {
    ScratchDir dir;
    TShellLink link;
    link.LinkFile = dir.Path() + "first.lnk";
    link.ProgramFile = "/opt/a/first.exe";
    link.Write();
    // An empty WorkingDirectory is filled from the program's directory and stored back on the
    // object, so the second Write, for a program in /opt/b, still uses /opt/a/.
    EXPECT_EQ(link.WorkingDirectory, "/opt/a/");
    link.LinkFile = dir.Path() + "second.lnk";
    link.ProgramFile = "/opt/b/second.exe";
    link.Write();

    TShellLink in;
    in.LinkFile = dir.Path() + "second.lnk";
    in.Read();
    EXPECT_EQ(in.ProgramFile, "/opt/b/second.exe");
    EXPECT_EQ(in.WorkingDirectory, "/opt/a/");
}

TEST(ShellLink, EmptyIconFileWritesNoIconLocation) {
    ScratchDir dir;
    TShellLink link;
    link.LinkFile = dir.Path() + "t.lnk";
    link.ProgramFile = "/opt/a/first.exe";
    link.IconIndex = 5;
    link.Write();
    const std::string bytes = ReadAll(link.LinkFile);
    // The file must be long enough to hold every byte offset checked below.
    ASSERT_GE(bytes.size(), 76u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[20]) & 0x40, 0);  // no icon location string
    EXPECT_EQ(bytes[56], 0);                                     // nor its index
}

TEST(ShellLink, LinkFileInAMissingDirectoryIsSilentlyNotMade) {
    ScratchDir dir;
    TShellLink link;
    link.LinkFile = dir.Path() + "missing/t.lnk";
    link.ProgramFile = "/opt/a/first.exe";
    // A missing target directory raises nothing, and Write does not create it.
    EXPECT_NO_THROW(link.Write());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "missing"));
}

TEST(ShellLink, ReadCutsTextsToTheBufferAndKeepsAnUnknownShowCommand) {
    ScratchDir dir;
    TShellLink out;
    out.LinkFile = dir.Path() + "long.lnk";
    out.ProgramFile = "/opt/a/first.exe";
    out.Arguments = std::string(300, 'a');
    out.Write();
    // Show command 5 in the file: not one of the three states.
    std::string bytes = ReadAll(out.LinkFile);
    // Patches the show command byte in place and writes the file back, bypassing Write.
    bytes[60] = 5;
    dir.Write("long.lnk", bytes);

    TShellLink in;
    in.LinkFile = out.LinkFile;
    in.WindowState = TWindowState::wsMaximized;
    in.Read();
    // 300 characters were written, but only 255 come back.
    EXPECT_EQ(in.Arguments, std::string(255, 'a'));
    // An unknown show command leaves WindowState as it was before Read.
    EXPECT_EQ(in.WindowState, TWindowState::wsMaximized);
}

TEST(ShellLink, ReadingAMissingFileGivesEmptyProperties) {
    ScratchDir dir;
    TShellLink in;
    in.LinkFile = dir.Path() + "none.lnk";
    in.Description = "old";
    in.WindowState = TWindowState::wsMinimized;
    // A missing file resets every property, WindowState included, unlike an unknown show command,
    // which keeps the old state.
    in.Read();
    EXPECT_EQ(in.Description, "");
    EXPECT_EQ(in.ProgramFile, "");
    EXPECT_EQ(in.WindowState, TWindowState::wsNormal);
}

}  // namespace
