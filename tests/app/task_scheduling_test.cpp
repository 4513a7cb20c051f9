#include <gtest/gtest.h>

#include <deque>

#include "../platform/scratch_dir.h"
#include "app/module_output.h"
#include "app/shell_link.h"
#include "app/task_scheduling.h"

using namespace app;

namespace {

const std::string kUploadQuestion = "Wenst u de UploadViradEvid als taak in te plannen ?";
const std::string kDownloadQuestion = "Wenst u de DownloadViradEvid als taak in te plannen ?";
const std::string kTaskTool = VESTARO_BINARY_DIR "/bin/vestaro-tasktool";

// A completed installation below a directory with a blank in its name, the
// stand-in task tool in place as "ViveDuro.exe".
class TaskScheduling : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(std::filesystem::is_regular_file(kTaskTool)) << "build the target vestaro-tasktool first";
        std::filesystem::create_directories(syncDir);
        TShellLink link;
        WriteModuleOutput(installDir, "000", "", link);
        // copy_file with default options fails if the target exists; each test's fresh ScratchDir
        // keeps it absent.
        std::filesystem::copy_file(kTaskTool, installDir + "ViveDuro.exe");
    }

    // Answers the questions in order and records them.
    AskConfirmationFunc Answer(std::deque<bool> answers) {
        // The lambda holds its own copy of the deque and is mutable, so each returned function
        // works through its own script. A question beyond the script fails the test and is
        // answered no.
        return [this, answers](const std::string& question) mutable {
            asked.push_back(question);
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected question " << question;
                return false;
            }
            const bool yes = answers.front();
            answers.pop_front();
            return yes;
        };
    }

    // The task tool's recorded starts.
    std::string Calls() const { return ReadAll(installDir + "tasktool-calls.txt"); }

    ScratchDir scratch;
    const std::string installDir = scratch.Path() + "Program Files/VESTARO07/";
    const std::string syncDir = installDir + "Sync/Klant/";
    std::vector<std::string> asked;
};

TEST_F(TaskScheduling, NoAndNoStartsNothing) {
    ScheduleTasks(true, Answer({false, false}), installDir, syncDir);
    // The second question is asked whatever the first answer was.
    EXPECT_EQ(asked, (std::vector<std::string>{kUploadQuestion, kDownloadQuestion}));
    EXPECT_EQ(Calls(), "");
}

TEST_F(TaskScheduling, NoAndYesStartsTheToolOnceWithTheDownloadTaskFile) {
    ScheduleTasks(true, Answer({false, true}), installDir, syncDir);
    EXPECT_EQ(asked, (std::vector<std::string>{kUploadQuestion, kDownloadQuestion}));
    // Each call line holds the arguments, "|", and whether the named file existed, so "exists"
    // shows the tool was given the task file that was written.
    EXPECT_EQ(Calls(), syncDir + "downloadklantsync.xml|exists\n");
}

TEST_F(TaskScheduling, YesAndYesStartsBothInOrder) {
    ScheduleTasks(true, Answer({true, true}), installDir, syncDir);
    EXPECT_EQ(Calls(), syncDir + "uploadklantsync.xml|exists\n" + syncDir + "downloadklantsync.xml|exists\n");
}

TEST_F(TaskScheduling, AfterAFailedRunNothingIsAsked) {
    // A failed run asks nothing and starts nothing.
    ScheduleTasks(false, Answer({}), installDir, syncDir);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Calls(), "");
}

TEST_F(TaskScheduling, AToolThatCannotStartIsIgnored) {
    std::filesystem::remove(installDir + "ViveDuro.exe");
    // The start fails without the tool; ScheduleTasks must still ask the second question and throw
    // nothing.
    EXPECT_NO_THROW(ScheduleTasks(true, Answer({true, true}), installDir, syncDir));
    EXPECT_EQ(asked, (std::vector<std::string>{kUploadQuestion, kDownloadQuestion}));
}

TEST_F(TaskScheduling, ABlankInTheToolPathStartsNoOtherProgram) {
    // Split at the blank, the path would name this program.
    const std::string decoy = scratch.Write("Program", "#!/bin/sh\necho decoy > \"$(dirname \"$0\")/decoy-ran\"\n");
    std::filesystem::permissions(decoy, std::filesystem::perms::owner_all);
    // Both the tool path and the task file are quoted, so each blank stays inside one argument.
    EXPECT_EQ(TaskToolCommandLine(installDir, syncDir, "uploadklantsync.xml"),
              "\"" + installDir + "ViveDuro.exe\" \"" + syncDir + "uploadklantsync.xml\"");
    ScheduleTasks(true, Answer({true, false}), installDir, syncDir);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "decoy-ran"));
    EXPECT_EQ(Calls(), syncDir + "uploadklantsync.xml|exists\n");
}

TEST_F(TaskScheduling, RunAndWaitReturnsTheExitCodeOrMinusOne) {
    const std::string tool = "\"" + installDir + "ViveDuro.exe\"";
    EXPECT_EQ(RunAndWait(tool + " \"" + syncDir + "uploadklantsync.xml\"", "", 5), 0);
    // Parameters are appended directly to the command line.
    EXPECT_EQ(RunAndWait(tool + " \"" + syncDir, "none.xml\"", 5), 1);
    EXPECT_EQ(RunAndWait("\"" + installDir + "missing.exe\"", "", 5), -1);
    // A command line far beyond 511 characters is passed on whole.
    const std::string longArgument(600, 'x');
    // The calls file shows the 600 characters arriving as a single argument after the task file.
    EXPECT_EQ(RunAndWait(tool + " \"" + syncDir + "uploadklantsync.xml\" ", longArgument, 5), 0);
    EXPECT_EQ(Calls(), syncDir + "uploadklantsync.xml|exists\n" + syncDir + "none.xml|missing\n" + syncDir +
                           "uploadklantsync.xml|" + longArgument + "|exists\n");
}

}  // namespace
