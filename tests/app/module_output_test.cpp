/*
 * Checks WriteModuleOutput, which turns a typed product directory, a company code and an e-mail
 * address into an ini file, two task XML files and four shortcuts in the product's Sync/Klant
 * directory. Each test builds a Product below a ScratchDir and calls WriteModuleOutput with a
 * fresh TShellLink. The results are compared byte for byte, or the shortcuts are read back through
 * TShellLink::Read and through an external lnk reader. The failure tests run the call in a forked
 * child without root rights, so that permission bits take effect, and then check the message
 * raised and which files were left behind.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "../platform/lnk_info.h"
#include "../platform/scratch_dir.h"
#include "app/module_output.h"
#include "app/shell_link.h"
#include "base/exception.h"

using namespace app;

namespace {

// Ends every line with CRLF, the last one included, so {"a", "b"} gives "a\r\nb\r\n"; the expected
// files must end the same way.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& line : lines) s += line + "\r\n";
    return s;
}

// The application path is syncDir followed directly by name and ".exe", so syncDir must already
// end in a delimiter, as Product::sync does.
std::string TaskFile(const std::string& syncDir, const std::string& name, const std::string& comment) {
    return Lines({"<Task>", "<Taskname>" + name + "</Taskname>",
                  "<ApplicationName>" + syncDir + name + ".exe</ApplicationName>",
                  "<Comments>" + comment + "</Comments>", "<TriggerType>ttWeekly</TriggerType>",
                  "<WeeksInterval>1</WeeksInterval>", "<rgfDaysOfTheWeek>126</rgfDaysOfTheWeek>", "</Task>"});
}

// A product directory below the scratch directory, with its module directory made.
struct Product {
    // With a scratch path "/s/" and the name "p" the paths are typed "/s/p", install "/s/p/" and
    // sync "/s/p/Sync/Klant/". create_directories makes the whole chain, so WriteModuleOutput
    // finds the module directory already there.
    explicit Product(const ScratchDir& scratch, const std::string& name)
        : typed(scratch.Path() + name), install(typed + "/"), sync(install + "Sync/Klant/") {
        std::filesystem::create_directories(sync);
    }
    std::string typed, install, sync;
};

TEST(ModuleOutput, ThreeFilesByteForByte) {
    ScratchDir scratch;
    // Typed without a trailing delimiter, with characters that XML would escape.
    const Product product(scratch, "A&B <C>");
    TShellLink link;
    // The empty e-mail address must still give an "EMAILADRES=" line with nothing after the sign.
    WriteModuleOutput(product.typed, "000", "", link);

    // "&" and "<" from the product name appear unchanged in the expected files, so nothing is
    // escaped.
    EXPECT_EQ(ReadAll(product.sync + "viradevid.ini"),
              Lines({"[SETUP]", "VESTARO_DIRECTORY=" + product.install, "BEDRIJF_ID=000", "EMAILADRES="}));
    EXPECT_EQ(ReadAll(product.sync + "uploadklantsync.xml"),
              TaskFile(product.sync, "UploadViradEvid", "Upload klanten voor synchronisatie"));
    EXPECT_EQ(ReadAll(product.sync + "downloadklantsync.xml"),
              TaskFile(product.sync, "DownloadViradEvid", "Download klanten voor synchronisatie"));
}

TEST(ModuleOutput, EmailWrittenExactlyAsTyped) {
    ScratchDir scratch;
    const Product product(scratch, "p");
    TShellLink link;
    // Passes the install path, which already has its trailing delimiter; the ini shows it only
    // once, and the blanks around the address are kept, so nothing is trimmed.
    WriteModuleOutput(product.install, "001", " Jan@Kelmar.be ", link);
    EXPECT_EQ(ReadAll(product.sync + "viradevid.ini"),
              Lines({"[SETUP]", "VESTARO_DIRECTORY=" + product.install, "BEDRIJF_ID=001", "EMAILADRES= Jan@Kelmar.be "}));
}

struct ShortcutRow {
    std::string file, description, program, arguments;
};

std::vector<ShortcutRow> ExpectedShortcuts(const Product& p) {
    return {
        {"UploadViradEvid Instellingen.lnk", "UploadViradEvid - Instellingen", p.sync + "UploadViradEvid.exe", "-setup"},
        {"DownloadViradEvid Instellingen.lnk", "DownloadViradEvid - Instellingen", p.sync + "DownloadViradEvid.exe", "-setup"},
        {"UploadViradEvid Taak inplannen.lnk", "UploadViradEvid - Taak inplannen", p.install + "ViveDuro.exe",
         "\"" + p.sync + "uploadklantsync.xml\""},
        {"DownloadViradEvid Taak inplannen.lnk", "DownloadViradEvid - Taak inplannen", p.install + "ViveDuro.exe",
         "\"" + p.sync + "downloadklantsync.xml\""},
    };
}

TEST(ModuleOutput, FourShortcutsReadBackWithTheModuleDirectoryAsWorkingDirectory) {
    ScratchDir scratch;
    // A name with a blank and a subdirectory, so the paths in the shortcuts must survive blanks.
    const Product product(scratch, "Program Files/VESTARO07");
    TShellLink link;
    WriteModuleOutput(product.typed, "000", "", link);
    // After the call, the caller's link keeps the module directory as its WorkingDirectory, the
    // same value each shortcut file carries.
    EXPECT_EQ(link.WorkingDirectory, product.sync);

    for (const ShortcutRow& row : ExpectedShortcuts(product)) {
        // A fresh object for each file, so the checks see what the file holds and not what the
        // writer left behind.
        TShellLink in;
        in.LinkFile = product.sync + row.file;
        in.Read();
        EXPECT_EQ(in.Description, row.description) << row.file;
        EXPECT_EQ(in.ProgramFile, row.program) << row.file;
        EXPECT_EQ(in.Arguments, row.arguments) << row.file;
        EXPECT_EQ(in.WorkingDirectory, product.sync) << row.file;
        // An empty icon, hotkey 0 and a normal window are the values a shortcut gets when none is
        // set.
        EXPECT_EQ(in.IconFile, "") << row.file;
        EXPECT_EQ(in.HotKey, 0) << row.file;
        EXPECT_EQ(in.WindowState, TWindowState::wsNormal) << row.file;
    }
    // The task files the task-tool shortcuts name are the ones written.
    EXPECT_TRUE(std::filesystem::is_regular_file(product.sync + "uploadklantsync.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file(product.sync + "downloadklantsync.xml"));
}

TEST(ModuleOutput, FourShortcutsAsTheIndependentReaderSeesThem) {
    if (!HaveLnkInfo()) GTEST_SKIP() << "lnkinfo (Debian liblnk-utils) is not installed; scripts/bootstrap installs it";
    ScratchDir scratch;
    const Product product(scratch, "VESTARO07");
    TShellLink link;
    WriteModuleOutput(product.typed, "000", "", link);
    for (const ShortcutRow& row : ExpectedShortcuts(product)) {
        // LnkInfo maps the reader's field labels to their values; the missing "Icon location"
        // label shows that no icon entry was written at all.
        auto fields = LnkInfo(product.sync + row.file);
        EXPECT_EQ(fields["Local path"], row.program) << row.file;
        EXPECT_EQ(fields["Description"], row.description) << row.file;
        EXPECT_EQ(fields["Command line arguments"], row.arguments) << row.file;
        EXPECT_EQ(fields["Working directory"], product.sync) << row.file;
        EXPECT_EQ(fields.count("Icon location"), 0u) << row.file;
    }
}

// Runs action in a child process that, like an ordinary user, cannot write
// where permissions forbid it, and returns the message it raised.
std::string MessageRaisedWithoutRootRights(const std::function<void()>& action) {
    int fds[2];
    // The pipe carries the message from the child to the parent.
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // In the child, root drops its group before its user, because after setuid the process can
        // no longer change its group. If either call fails the child exits with 2, and the parent
        // then returns "child failed".
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        std::string message = "no error";
        // An EInOutError gives its bare Message, any other exception gets a prefix so it can never
        // equal an expected message, and no exception gives "no error".
        try {
            action();
        } catch (const base::EInOutError& e) {
            message = e.Message();
        } catch (const std::exception& e) {
            message = std::string("other error: ") + e.what();
        }
        // _exit leaves the child without running exit handlers or flushing what it inherited from
        // the test process.
        const ssize_t ignored = ::write(fds[1], message.data(), message.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[256];
    // Reading stops at end of file, which comes only after the parent has closed its own write
    // end, as it does just above, and the child has exited.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was signalled or could not drop its rights gives "child failed" instead of any
    // partial message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return message;
}

TEST(ModuleOutput, ReadOnlyModuleDirectoryRaisesFileAccessDenied) {
    ScratchDir scratch;
    // Opens up the scratch directory so the unprivileged child can reach the product below it.
    std::filesystem::permissions(scratch.Path(), std::filesystem::perms::all);
    const Product product(scratch, "p");
    const std::string old = scratch.Write("p/Sync/Klant/viradevid.ini", "old settings\r\n");
    // Anyone but the owner can only list and enter the module directory.
    std::filesystem::permissions(product.sync, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
    EXPECT_EQ(MessageRaisedWithoutRootRights([&] {
                  TShellLink link;
                  WriteModuleOutput(product.typed, "000", "", link);
              }),
              "File access denied");
    // The old ini is unchanged and the first task file never appears, so the failure happens
    // before any output is made.
    EXPECT_EQ(ReadAll(old), "old settings\r\n");
    EXPECT_FALSE(std::filesystem::exists(product.sync + "uploadklantsync.xml"));
}

TEST(ModuleOutput, FilesCompletedBeforeAFailureStay) {
    ScratchDir scratch;
    std::filesystem::permissions(scratch.Path(), std::filesystem::perms::all);
    const Product product(scratch, "p");
    // Every directory down to the module directory is fully open, so only the locked file below
    // stops the child.
    std::filesystem::permissions(scratch.Path() + "p", std::filesystem::perms::all);
    std::filesystem::permissions(scratch.Path() + "p/Sync", std::filesystem::perms::all);
    std::filesystem::permissions(product.sync, std::filesystem::perms::all);
    // A read-only download task file of another owner cannot be replaced.
    const std::string blocked = scratch.Write("p/Sync/Klant/downloadklantsync.xml", "locked");
    std::filesystem::permissions(blocked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
    EXPECT_EQ(MessageRaisedWithoutRootRights([&] {
                  TShellLink link;
                  WriteModuleOutput(product.typed, "000", "a@b.c", link);
              }),
              "File access denied");
    // The ini and the upload task file, which are written before the download task file, stay
    // complete, while the first shortcut, written after it, never appears.
    EXPECT_EQ(ReadAll(product.sync + "viradevid.ini"),
              Lines({"[SETUP]", "VESTARO_DIRECTORY=" + product.install, "BEDRIJF_ID=000", "EMAILADRES=a@b.c"}));
    EXPECT_EQ(ReadAll(product.sync + "uploadklantsync.xml"),
              TaskFile(product.sync, "UploadViradEvid", "Upload klanten voor synchronisatie"));
    EXPECT_EQ(ReadAll(blocked), "locked");
    EXPECT_FALSE(std::filesystem::exists(product.sync + "UploadViradEvid Instellingen.lnk"));
}

TEST(ModuleOutput, MissingModuleDirectoryRaisesInvalidFilename) {
    ScratchDir scratch;
    TShellLink link;
    try {
        // The directory does not exist, so there is no Sync/Klant below it; the error carries code
        // 3 as well as its message.
        WriteModuleOutput(scratch.Path() + "nothing", "000", "", link);
        ADD_FAILURE() << "no error";
    } catch (const base::EInOutError& e) {
        EXPECT_EQ(e.Message(), "Invalid filename");
        EXPECT_EQ(e.ErrorCode, 3);
    }
}

TEST(ModuleOutput, Directories) {
    // A delimiter is added only when the text lacks one, never doubled.
    EXPECT_EQ(InstallDirFromText("/opt/V"), "/opt/V/");
    EXPECT_EQ(InstallDirFromText("/opt/V/"), "/opt/V/");
    EXPECT_EQ(SyncDirOf("/opt/V/"), "/opt/V/Sync/Klant/");
}

}  // namespace
