/*
 * Checks that SplitCommandLine turns a command line into the argument list the cases below expect.
 * It then starts real programs with StartProcessAndWait and looks at what comes back: the exit
 * code, what the child wrote to a file, or std::nullopt when the program cannot start. On Windows
 * the children are the command interpreter and a copy of the built task tool. Elsewhere they are
 * /bin/sh and small scripts written into a ScratchDir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/process.h"
#include "scratch_dir.h"

using platform::SplitCommandLine;
using platform::StartProcessAndWait;
using Args = std::vector<std::string>;

namespace {

TEST(CommandLine, SplitsTheWayWindowsDoes) {
    // Blanks and tabs separate arguments outside quotes. Backslashes are literal unless a quote
    // follows them. A doubled quote inside quotes gives one quote. For example, `p "a\\" b` gives
    // `a\` and `b`: the two backslashes before the quote become one, and the quote closes.
    const std::pair<std::string, Args> cases[] = {
        {"prog", {"prog"}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"C:\\Program Files\\T\\ViveDuro.exe\" \"C:\\x y\\a.xml\"", {"C:\\Program Files\\T\\ViveDuro.exe", "C:\\x y\\a.xml"}},
        {"C:\\Program Files\\ViveDuro.exe a", {"C:\\Program", "Files\\ViveDuro.exe", "a"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},
        {"p \"a \"\"q\"\" b\"", {"p", "a \"q\" b"}},
        {"p \"\"", {"p", ""}},
        {"p x\"y z\"w", {"p", "xy zw"}},
        {"p   ", {"p"}},
        {"", {""}},
    };
    // The command line is streamed as the failure message, so a mismatch names its case.
    for (const auto& [line, expected] : cases) EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

#ifdef _WIN32
// The system's command interpreter is the program at hand on Windows.
TEST(Process, ReturnsTheExitCode) {
    // The interpreter is found by its full and its short name, and the code given to exit comes
    // back unchanged.
    EXPECT_EQ(StartProcessAndWait("cmd.exe /c exit 42", 5), 42);
    EXPECT_EQ(StartProcessAndWait("cmd /c exit 0", 5), 0);
}

TEST(Process, PassesTheCommandLineAsItIs) {
    ScratchDir dir;
    const std::string out = dir.Path() + "args.txt";
    // echo writes back the doubled blank, the quotes and the 8-bit byte, ending with CRLF. Any
    // change the launcher made to the line would show in the comparison below.
    ASSERT_EQ(StartProcessAndWait("cmd.exe /c echo a  \"b c\" caf\xE9>\"" + out + "\"", 1), 0);
    EXPECT_EQ(ReadAll(out), "a  \"b c\" caf\xE9\r\n");
}

// The task tool as the wizard starts it: its path quoted, in a folder with
// blanks, with a quoted task file and 8-bit text after it.
TEST(Process, StartsAProgramByItsQuotedPathWithArguments) {
    ScratchDir dir;
    std::string built = std::string("Z:") + VESTARO_BINARY_DIR + "/bin/vestaro-tasktool.exe";
    // The built tool is reached through drive Z:, with its delimiters turned to backslashes.
    std::replace(built.begin(), built.end(), '/', '\\');
    std::filesystem::create_directories(dir.Path() + "Vive Duro");
    const std::string tool = dir.Path() + "Vive Duro\\ViveDuro.exe";
    std::filesystem::copy_file(built, tool);
    const std::string task = dir.Write("Sync Klant taak.xml", "<taak/>");
    // As the expectations show, the tool exits 0 for a task file that exists and 1 for one that
    // does not. It appends each call to tasktool-calls.txt beside itself.
    EXPECT_EQ(StartProcessAndWait("\"" + tool + "\" \"" + task + "\" caf\xE9", 1), 0);
    EXPECT_EQ(StartProcessAndWait("\"" + tool + "\" \"" + dir.Path() + "missing.xml\"", 1), 1);
    EXPECT_EQ(ReadAll(dir.Path() + "Vive Duro\\tasktool-calls.txt"),
              task + "|caf\xE9|exists\r\n" + dir.Path() + "missing.xml|missing\r\n");  // a Windows text file
}

TEST(Process, ProgramThatCannotStartGivesNothing) {
    ScratchDir dir;
    const std::string notExecutable = dir.Write("tool.exe", "plain text, no program");
    // A missing file, a file that holds no program, a name found nowhere and an empty line all
    // give std::nullopt rather than a code.
    EXPECT_EQ(StartProcessAndWait(dir.Path() + "missing.exe", 5), std::nullopt);
    EXPECT_EQ(StartProcessAndWait("\"" + notExecutable + "\"", 5), std::nullopt);
    EXPECT_EQ(StartProcessAndWait("no-such-program-anywhere", 5), std::nullopt);
    EXPECT_EQ(StartProcessAndWait("", 5), std::nullopt);
}
#else
TEST(Process, ReturnsTheExitCode) {
    EXPECT_EQ(StartProcessAndWait("/bin/sh -c \"exit 42\"", 5), 42);
    EXPECT_EQ(StartProcessAndWait("sh -c \"exit 0\"", 5), 0);
    // A child ended by a signal is reported as 128 plus the signal number: SIGTERM gives 143.
    EXPECT_EQ(StartProcessAndWait("sh -c \"kill -TERM $$\"", 5), 128 + 15);
}

TEST(Process, PassesArgumentsWithBlanksAndHighBytes) {
    ScratchDir dir;
    const std::string out = dir.Path() + "args.txt";
    // Each argument on a line of its own; the 8-bit text arrives as UTF-8.
    const auto code = StartProcessAndWait(
        "/bin/sh -c \"printf '%s\\n' \\\"$@\\\" > '" + out + "'\" sh \"a b\" caf\xE9 \"\"", 1);
    ASSERT_EQ(code, 0);
    // The empty last argument gives the final empty line, and byte E9 arrives as C3 A9.
    EXPECT_EQ(ReadAll(out), "a b\ncaf\xC3\xA9\n\n");
}

TEST(Process, ProgramThatCannotStartGivesNothing) {
    ScratchDir dir;
    const std::string notExecutable = dir.Write("tool.exe", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(StartProcessAndWait(dir.Path() + "missing.exe", 5), std::nullopt);
    // ScratchDir::Write sets no execute permission, so the script cannot start.
    EXPECT_EQ(StartProcessAndWait("\"" + notExecutable + "\"", 5), std::nullopt);
    EXPECT_EQ(StartProcessAndWait("no-such-program-anywhere", 5), std::nullopt);
    EXPECT_EQ(StartProcessAndWait("", 5), std::nullopt);
}

TEST(Process, ProgramNameIgnoresLetterCase) {
    ScratchDir dir;
    const std::string tool = dir.Write("ViveDuro.exe", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // Once it is executable, the script is found even though the requested name differs in letter
    // case, and its exit code 3 comes back.
    EXPECT_EQ(StartProcessAndWait("\"" + dir.Path() + "viveduro.EXE\"", 5), 3);
}
#endif

}  // namespace
