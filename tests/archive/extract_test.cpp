// Extracting archives made by Info-ZIP as the installation does.
#include <algorithm>
#include <chrono>
#include <fstream>

#include "../support/linux_peer.h"
#include "archive/zip_worker.h"
#include "base/paths.h"
#include "archive_fixture.h"

namespace archive::testing {
namespace {

class ExtractTest : public ArchiveTest {
protected:
    // A package like the module's: nested directories, a program, text.
    void MakePackage(const std::string& archive, const std::string& zipOptions = "") {
        WriteFile("src/top.txt", "top level\n");
        WriteFile("src/Sync/Klant/deep/note.txt", "deep inside\n");
        WriteFile("src/run.sh", "#!/bin/sh\necho hi\n");
        // The owner gets everything, the group read and execute, others nothing. The test checks
        // later that execute survives and others still cannot read.
        fs::permissions(Path("src/run.sh"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        fs::create_directories(Path(archive).parent_path());
        // zipOptions come first so that a flag such as -fz applies. "-r ." then archives the whole
        // src tree, encrypted with the package password.
        Zip("src", zipOptions + " -r -P '" + std::string(kPackagePassword) + "' ../" + archive + " .");
    }
};

#ifndef _WIN32  // Unix file modes and shell runs of the tools; not yet on Windows
TEST_F(ExtractTest, UnpacksNestedDirectoriesOverwritesAndKeepsPermissions) {
    MakePackage("out/pkg.zip");
    // This is an existing file that ExtrOverWrite must replace.
    WriteFile("out/top.txt", "an older file that is replaced");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    std::vector<std::string> messages;
    zip.OnMessage = [&](TZipEvents::Sender, int, const std::string& text) { messages.push_back(text); };
    // The base directory is given with a trailing slash, which the component accepts.
    zip.ExtrBaseDir = PathText("out") + "/";
    zip.SetZipFileName(PathText("out/pkg.zip"));
    // SetZipFileName reads the directory at once, so Count and DirEntries are known before
    // extraction. The first entry is encrypted because the package was made with -P.
    EXPECT_EQ(zip.ErrorCode(), 0);
    EXPECT_GE(zip.Count(), 3);
    EXPECT_TRUE(zip.DirEntries().front().Encrypted);

    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(zip.ErrorCode(), 0);
    EXPECT_EQ(zip.FullErrorCode(), 0);
    EXPECT_EQ(zip.ErrorMessage(), "");
    EXPECT_GE(zip.SuccessCount(), 3);
    EXPECT_EQ(ReadFile(Path("out/top.txt")), "top level\n");
    EXPECT_EQ(ReadFile(Path("out/Sync/Klant/deep/note.txt")), "deep inside\n");
    const fs::perms perms = fs::status(Path("out/run.sh")).permissions();
    // The execute bit set in src survives extraction, and others still get no read access.
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(perms & fs::perms::others_read, fs::perms::none);
    // No temporary files remain.
    for (const auto& entry : fs::recursive_directory_iterator(Path("out")))
        EXPECT_EQ(entry.path().filename().string().rfind(".zl~", 0), std::string::npos) << entry.path();
    // Verbose: the loading and unloading of the library are reported.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().rfind("Loaded ", 0), 0u) << messages.front();
    EXPECT_EQ(messages.back().rfind("Unloaded ", 0), 0u) << messages.back();
}
#endif

TEST_F(ExtractTest, ArchiveWithCommentIsFoundByTheBackwardSearch) {
    MakePackage("pkg.zip");
    // zip -z reads the comment from standard input. The comment follows the end record, so the
    // reader must search backward to find it.
    const std::string command = "cd '" + linux_peer::LinuxPath(PathText("")) +
                                "' && echo 'package of the week' | zip -q -z pkg.zip >/dev/null && echo commented";
    ASSERT_EQ(linux_peer::RunShell(command), "commented\n");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("dest");
    fs::create_directories(Path("dest"));
    zip.SetZipFileName(PathText("pkg.zip"));
    EXPECT_EQ(zip.ErrorCode(), 0);
    EXPECT_EQ(zip.ZipComment(), "package of the week");
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(ReadFile(Path("dest/top.txt")), "top level\n");
}

TEST_F(ExtractTest, ArchivesThatCannotBeReadAreRecordedWithoutAHandler) {
    // Unattended and without OnMessage, exactly as the installation runs.
    struct Case {
        const char* name;
        std::string content;
        int code;
        const char* message;
    };
    // These 22 bytes are an end-of-central-directory record for zero entries and nothing more.
    // Such an empty archive is refused as one that could not be opened rather than as an invalid
    // one.
    const std::string emptyArchive("PK\x05\x06" + std::string(18, '\0'));
    const std::vector<Case> cases = {
        {"zero.zip", "", 11036, "This archive is not a valid Zip archive"},
        {"text.zip", "this is not a zip file at all, just some words", 11036,
         "This archive is not a valid Zip archive"},
        {"empty.zip", emptyArchive, 11002, "Zip file could not be opened"},
        {"missing.zip", "", 11002, "Zip file could not be opened"},
    };
    for (const Case& c : cases) {
        // missing.zip is never written, so its name points to no file. It gives the same code as
        // the empty archive.
        if (std::string(c.name) != "missing.zip") WriteFile(c.name, c.content);
        TZipArchive zip;
        ConfigureLikeInstaller(zip);
        zip.ExtrBaseDir = PathText("");
        zip.SetZipFileName(PathText(c.name));
        EXPECT_EQ(zip.ExtractFiles(), c.code) << c.name;
        EXPECT_EQ(zip.ErrorCode(), c.code) << c.name;
        EXPECT_EQ(zip.ErrorMessage(), c.message) << c.name;
        // None of these archives produces a library error code.
        EXPECT_EQ(zip.FullErrorCode(), 0) << c.name;
        EXPECT_EQ(zip.SuccessCount(), 0) << c.name;
    }
}

TEST_F(ExtractTest, WrongPasswordRecordsTheLibraryErrorAndLeavesNoFile) {
    WriteFile("src/secret.txt", "classified");
    WriteFile("src/plain.txt", "open");
    Zip("src", "-P other ../wrong.zip secret.txt");
    // secret.txt is encrypted with a password other than the package password. plain.txt is added
    // to the same archive without any password.
    Zip("src", "../wrong.zip plain.txt");  // added without a password
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("out");
    fs::create_directories(Path("out"));
    int skipped = 0;
    zip.OnExtractSkipped = [&](TZipEvents::Sender, const std::string& file, TZipSkipType, int error) {
        ++skipped;
        EXPECT_EQ(file, "secret.txt");
        EXPECT_NE(error, 0);
    };
    zip.SetZipFileName(PathText("wrong.zip"));
    // The library skips secret.txt. The result is nonzero, ErrorCode equals the low byte of
    // FullErrorCode, and the message names the file.
    EXPECT_NE(zip.ExtractFiles(), 0);
    EXPECT_NE(zip.FullErrorCode(), 0);
    EXPECT_EQ(zip.ErrorCode(), zip.FullErrorCode() & 0xFF);
    EXPECT_NE(zip.ErrorMessage().find("secret.txt"), std::string::npos) << zip.ErrorMessage();
    EXPECT_EQ(skipped, 1);
    EXPECT_FALSE(fs::exists(Path("out/secret.txt")));
    // plain.txt is still extracted and is the only success counted.
    EXPECT_EQ(ReadFile(Path("out/plain.txt")), "open");
    EXPECT_EQ(zip.SuccessCount(), 1);
    // Exactly one file is left in out, so nothing partial or temporary remains from secret.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);
}

TEST_F(ExtractTest, UnattendedWithoutPasswordWarnsAndSkipsEncryptedEntries) {
    WriteFile("src/secret.txt", "classified");
    Zip("src", "-P other ../secret.zip secret.txt");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    // With no password and unattended set, encrypted entries are skipped and no password is asked
    // for.
    zip.Password = "";
    zip.ExtrBaseDir = PathText("");
    std::vector<std::pair<int, std::string>> messages;
    zip.OnMessage = [&](TZipEvents::Sender, int code, const std::string& text) { messages.emplace_back(code, text); };
    zip.SetZipFileName(PathText("secret.zip"));
    EXPECT_NE(zip.ExtractFiles(), 0);
    EXPECT_NE(zip.FullErrorCode(), 0);
    EXPECT_FALSE(fs::exists(Path("secret.txt")));
    const auto warning = std::make_pair(0, std::string("Warning - Unattended Extract: possible not all files extracted"));
    // The component reports this warning with code 0 when an unattended extraction may be
    // incomplete.
    EXPECT_NE(std::find(messages.begin(), messages.end(), warning), messages.end());
    for (const auto& [code, text] : messages) EXPECT_NE(code, 10151) << "no password was asked for";
    EXPECT_EQ(zip.Engine().Settings.PasswordReqCount, 1u);  // restored after the call
}

TEST_F(ExtractTest, PasswordAskedOfTheHandlerWhenTheGivenOneFails) {
    WriteFile("src/secret.txt", "classified");
    Zip("src", "-P other ../wrong.zip secret.txt");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("");
    int asked = 0;
    // The package password fails first. The handler is then asked once, with isZip false and the
    // entry name, and supplies the right password.
    zip.OnPasswordError = [&](TZipEvents::Sender, bool isZip, std::string& password, const std::string& file,
                              unsigned&, TPasswordAction& action) {
        ++asked;
        EXPECT_FALSE(isZip);
        EXPECT_EQ(file, "secret.txt");
        password = "other";
        action = TPasswordAction::OK;
    };
    zip.SetZipFileName(PathText("wrong.zip"));
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFile(Path("secret.txt")), "classified");
}

TEST_F(ExtractTest, ComponentDetectedErrorsLeaveFullErrorCodeAlone) {
    MakePackage("pkg.zip");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    // With no archive name set, the call stops with 10102 before any library work.
    EXPECT_EQ(zip.ExtractFiles(), 10102);
    EXPECT_EQ(zip.ErrorMessage(), "Error - no zip file specified!");

    // The path is built with PathDelim so the expected message matches on both platforms. The
    // message shows the directory with a delimiter appended.
    const std::string missing = PathText("no") + base::PathDelim + "such" + base::PathDelim + "dir";
    zip.ExtrBaseDir = missing;
    zip.SetZipFileName(PathText("pkg.zip"));
    EXPECT_EQ(zip.ExtractFiles(), 10504);
    EXPECT_EQ(zip.ErrorMessage(), "Extract directory '" + missing + base::PathDelim + "' must exist");
    EXPECT_EQ(zip.FullErrorCode(), 0);
    // The missing directory is not created as long as ExtrForceDirs is off.
    EXPECT_FALSE(fs::exists(Path("no")));

    zip.ExtrOptions |= ExtrForceDirs;
    // With ExtrForceDirs set, the whole chain no/such/dir is created and the package is extracted
    // into it.
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_TRUE(fs::exists(Path("no/such/dir/top.txt")));
}

TEST_F(ExtractTest, ProgressEndsAt101AndMessagesAreProcessedAtEveryReport) {
    MakePackage("pkg.zip");
    // 3 << 20 is 3,145,728 bytes of 'b'.
    WriteFile("src/big.bin", std::string(3 << 20, 'b'));  // several progress steps
    // big.bin is added to the existing pkg.zip with the package password.
    Zip("src", "-P '" + std::string(kPackagePassword) + "' ../pkg.zip big.bin");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.Verbose = false;  // only reports, no plain messages
    zip.ExtrBaseDir = PathText("out");
    fs::create_directories(Path("out"));
    int processed = 0;
    zip.GuiHooks().ProcessMessages = [&] { ++processed; };
    std::vector<bool> hourglass;
    zip.GuiHooks().SetHourglass = [&](bool busy) { hourglass.push_back(busy); };
    zip.UseDirOnlyEntries = true;
    zip.SetZipFileName(PathText("pkg.zip"));
    EXPECT_EQ(processed, zip.Count());  // once for every record of the directory
    // Reading the directory shows the hourglass once and clears it once.
    EXPECT_EQ(hourglass, (std::vector<bool>{true, false}));
    hourglass.clear();

    processed = 0;
    int reports = 0;
    std::vector<int> totals;
    zip.OnProgress = [&](TZipEvents::Sender, TZipProgressType, const std::string&, std::int64_t) { ++reports; };
    // Progress reports and name requests both count as reports, because ProcessMessages runs once
    // for each of them.
    zip.OnSetExtName = [&](TZipEvents::Sender, std::string&, bool&) { ++reports; };
    zip.OnTotalProgress = [&](TZipEvents::Sender, std::int64_t, int perCent) { totals.push_back(perCent); };
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(processed, reports);
    EXPECT_EQ(hourglass, (std::vector<bool>{true, false}));  // while the library loads
    ASSERT_GE(totals.size(), 3u);
    // The total reaches 100, and a last report of 101 follows it. The reported values never go
    // down.
    EXPECT_EQ(totals.back(), 101);
    EXPECT_EQ(totals[totals.size() - 2], 100);
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));

    // A bound OnCheckTerminate replaces the message processing; off the main
    // thread nothing is processed either.
    processed = 0;
    int checks = 0;
    // Once OnCheckTerminate is bound, it is called instead of ProcessMessages.
    zip.OnCheckTerminate = [&](TZipEvents::Sender, bool&) { ++checks; };
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(processed, 0);
    EXPECT_GT(checks, 0);
    zip.OnCheckTerminate = nullptr;
    // When IsMainThread returns false, ProcessMessages is not called either, even without
    // OnCheckTerminate.
    zip.GuiHooks().IsMainThread = [] { return false; };
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(processed, 0);
}

TEST_F(ExtractTest, CancelFromTheCheckTerminateHandlerStopsTheLibrary) {
    MakePackage("pkg.zip");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("out");
    fs::create_directories(Path("out"));
    // Setting abort at every check cancels both the directory reading in SetZipFileName and the
    // extraction, each with 11007.
    zip.OnCheckTerminate = [&](TZipEvents::Sender, bool& abort) { abort = true; };
    zip.SetZipFileName(PathText("pkg.zip"));
    EXPECT_EQ(zip.ErrorCode(), 11007);  // the directory reading is cancelled too
    EXPECT_EQ(zip.ExtractFiles(), 11007);
    zip.OnCheckTerminate = nullptr;
    // The name is set again so the directory is read without the cancelling handler.
    zip.SetZipFileName(PathText("pkg.zip"));
    zip.OnProgress = [&](TZipEvents::Sender, TZipProgressType type, const std::string&, std::int64_t) {
        // Abort at the first new file gives the same 10118 and text as a library result of -2, and
        // no file counts as extracted.
        if (type == NewFile) zip.Abort();
    };
    EXPECT_EQ(zip.ExtractFiles(), 10118);
    EXPECT_EQ(zip.ErrorMessage(), "DLL Error - Aborting");
    EXPECT_EQ(zip.SuccessCount(), 0);
}

TEST_F(ExtractTest, ReentryIsRefusedAndReportedAsBusy) {
    MakePackage("pkg.zip");
    MakePackage("other.zip");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("out");
    fs::create_directories(Path("out"));
    zip.SetZipFileName(PathText("pkg.zip"));
    int nested = 1;
    zip.OnTotalProgress = [&](TZipEvents::Sender, std::int64_t, int) {
        // The nested call is refused with -255. It leaves both the file name and the outer result
        // unchanged and puts "Busy + " in ErrorMessage.
        zip.SetZipFileName(PathText("other.zip"));
        nested = zip.ExtractFiles();
    };
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(nested, -255);
    EXPECT_EQ(zip.ZipFileName(), PathText("pkg.zip"));
    EXPECT_EQ(zip.ErrorMessage(), "Busy + ");

    // An inactive component refuses with the same -255, but the message becomes "not Active".
    zip.SetActive(false);
    zip.OnTotalProgress = nullptr;
    EXPECT_EQ(zip.ExtractFiles(), -255);
    EXPECT_EQ(zip.ErrorMessage(), "not Active");
}

TEST_F(ExtractTest, MessageBoxOnlyWhenAttended) {
    WriteFile("bad.zip", "no zip");
    // Both modes run against the same bad archive, with ShowErrorBox counting how many boxes
    // appear.
    for (bool unattended : {true, false}) {
        TZipArchive zip;
        ConfigureLikeInstaller(zip);
        zip.Unattended = unattended;
        int boxes = 0;
        zip.GuiHooks().ShowErrorBox = [&](const std::string& text) {
            ++boxes;
            EXPECT_EQ(text, "This archive is not a valid Zip archive");
        };
        zip.SetZipFileName(PathText("bad.zip"));
        zip.ExtractFiles();
        EXPECT_EQ(zip.ErrorCode(), 11036);
        EXPECT_EQ(boxes, unattended ? 0 : 2) << unattended;  // at reading, and again at extracting
    }
}

TEST_F(ExtractTest, ExtractionNameChangedByTheHandler) {
    MakePackage("pkg.zip");
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("out");
    fs::create_directories(Path("out"));
    // Only top.txt is renamed; other names pass through unchanged.
    zip.OnSetExtName = [](TZipEvents::Sender, std::string& name, bool& changed) {
        if (name == "top.txt") {
            name = "renamed.txt";
            changed = true;
        }
    };
    zip.SetZipFileName(PathText("pkg.zip"));
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(ReadFile(Path("out/renamed.txt")), "top level\n");
    EXPECT_FALSE(fs::exists(Path("out/top.txt")));
}


TEST_F(ArchiveTest, DamagedEntryDataLeavesNoFileBehind) {
    WriteFile("src/good.txt", "good");
    WriteFile("src/damaged.txt", "MARKER-0123456789-the data that will be damaged");
    Zip("src", "-0 ../damaged.zip good.txt damaged.txt");  // stored, so the data can be found
    std::string bytes = ReadFile(Path("damaged.zip"));
    // Finding the marker works only because the entry is stored without compression.
    const std::size_t at = bytes.find("MARKER-0123456789");
    ASSERT_NE(at, std::string::npos);
    // The ninth marker byte, '1' (0x31), becomes 0x11. This alters the stored data of damaged.txt
    // alone, so its CRC check fails.
    bytes[at + 8] ^= 0x20;
    WriteFile("damaged.zip", bytes);
    fs::create_directories(Path("out"));
    TZipArchive zip;
    ConfigureLikeInstaller(zip);
    zip.ExtrBaseDir = PathText("out");
    zip.SetZipFileName(PathText("damaged.zip"));
    EXPECT_NE(zip.ExtractFiles(), 0);
    EXPECT_NE(zip.FullErrorCode(), 0);
    EXPECT_NE(zip.ErrorMessage().find("damaged.txt"), std::string::npos) << zip.ErrorMessage();
    // The damaged entry leaves no file behind, while good.txt is still extracted and is the only
    // file in out.
    EXPECT_FALSE(fs::exists(Path("out/damaged.txt")));
    EXPECT_EQ(ReadFile(Path("out/good.txt")), "good");
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);
}

// The command-line program unpacks as the installation does.
#ifndef _WIN32  // Unix file modes and shell runs of the tools; not yet on Windows
TEST_F(ArchiveTest, ZipExtractProgramReportsCountOrError) {
    WriteFile("src/a/b.txt", "b");
    WriteFile("src/c.txt", "c");
    fs::create_directories(Path("pkg"));
    Zip("src", "-r -P '" + std::string(kPackagePassword) + "' ../pkg/package.zip a c.txt");
    WriteFile("pkg/broken.zip", "not a zip");
    // run sends the program's standard output to output.txt and returns its exit status.
    auto run = [&](const std::string& args, std::string& output) {
        const std::string command =
            std::string(VESTARO_BINARY_DIR "/bin/zip-extract ") + args + " > '" + PathText("output.txt") + "'";
        const int status = std::system(command.c_str());
        output = ReadFile(Path("output.txt"));
        return WEXITSTATUS(status);
    };
    std::string output;
    EXPECT_EQ(run("'" + PathText("pkg/package.zip") + "'", output), 0);
    EXPECT_EQ(output, "3\n");  // the directory a/ and two files
    EXPECT_EQ(ReadFile(Path("pkg/a/b.txt")), "b");
    // An unreadable archive gives exit status 1 and prints the three error values, one per line.
    EXPECT_EQ(run("'" + PathText("pkg/broken.zip") + "' --library " + LibraryDirectory(), output), 1);
    EXPECT_EQ(output, "ErrorCode: 11036\nFullErrorCode: 0\nErrorMessage: This archive is not a valid Zip archive\n");
    // Running without arguments gives exit status 2.
    EXPECT_EQ(run("", output), 2);
}


// Paths reach the system as UTF-8 however the program holds them: the
// library is loaded, the archive opened and the files written in a folder
// named "Café ë€", given on the command line as the system names it.
#endif

#ifndef _WIN32  // Unix file modes and shell runs of the tools; not yet on Windows
TEST_F(ArchiveTest, ZipExtractProgramWorksInAFolderNamedWithAccentsAndTheEuroSign) {
    const std::string folder = "Caf\xC3\xA9 \xC3\xAB\xE2\x82\xAC";
    WriteFile("src/a/b.txt", "b");
    fs::create_directories(Path(folder));
    Zip("src", "-r -P '" + std::string(kPackagePassword) + "' '../" + folder + "/package.zip' a");
    // The library is copied into the accented folder, so it is loaded from there through
    // --library.
    fs::copy_file(fs::path(LibraryDirectory()) / "ZipLib179.dll", Path(folder + "/ZipLib179.dll"));
    auto run = [&](const std::string& archive) {
        const std::string command = std::string(VESTARO_BINARY_DIR "/bin/zip-extract '") + PathText(folder) + "/" +
                                    archive + "' --library '" + PathText(folder) + "' > '" + PathText("output.txt") + "'";
        return WEXITSTATUS(std::system(command.c_str()));
    };
    EXPECT_EQ(run("package.zip"), 0);
    EXPECT_EQ(ReadFile(Path("output.txt")), "2\n");
    EXPECT_EQ(ReadFile(Path(folder + "/a/b.txt")), "b");

    // A library that does not load is named as the system names it.
    WriteFile(folder + "/ZipLib179.dll", "no library");
    // Replacing the copy with text makes loading fail. The error message gives the path in the
    // folder's own bytes.
    EXPECT_EQ(run("package.zip"), 1);
    EXPECT_NE(ReadFile(Path("output.txt")).find("ErrorMessage: Failed to load " + PathText(folder) + "/ZipLib179.dll"),
              std::string::npos)
        << ReadFile(Path("output.txt"));
}

// Info-ZIP writes zip64 end records with -fz: the directory is found through
// the zip64 locator (also after the backward search past a comment), and the
// entries' sizes stored as all ones are taken from their zip64 fields.
#endif

#ifndef _WIN32  // Unix file modes and shell runs of the tools; not yet on Windows
TEST_F(ExtractTest, Zip64ArchivesAreReadThroughTheirLocator) {
    MakePackage("fz.zip", "-fz");
    // commented.zip is also zip64 but carries a comment, so its zip64 records must be found after
    // the backward search.
    ASSERT_EQ(std::system(("cd '" + PathText("src") + "' && echo 'zip64 package' | zip -q -r -fz -z -P '" +
                           kPackagePassword + "' ../commented.zip .")
                              .c_str()),
              0);
    for (const std::string archive : {"fz.zip", "commented.zip"}) {
        SCOPED_TRACE(archive);
        TZipArchive zip;
        OpenIntoEmptyDirectory(zip, archive, "out");
        ASSERT_EQ(zip.ErrorCode(), 0) << zip.ErrorMessage();
        EXPECT_EQ(zip.ZipComment(), archive == "commented.zip" ? "zip64 package" : "");
        ASSERT_EQ(zip.Count(), 3);  // the directory entries are left out of the list
        for (const TZipDirEntry& entry : zip.DirEntries()) {
            if (entry.FileName == "top.txt") {
                // 10 is the length of "top level\n", taken from the entry's zip64 field.
                EXPECT_EQ(entry.UncomprSize, 10u);
            }
        }
        EXPECT_EQ(zip.ExtractFiles(), 0) << zip.ErrorMessage();
        EXPECT_EQ(ReadFile(Path("out/top.txt")), "top level\n");
        EXPECT_EQ(ReadFile(Path("out/Sync/Klant/deep/note.txt")), "deep inside\n");
    }
}

// Directories get back their archived times, as files do, also when files
// were written into them afterwards; an archive of directories alone is a
// valid one and creates them.
#endif

#ifndef _WIN32  // directory times cannot be set through the C++ library on Windows yet
TEST_F(ArchiveTest, DirectoriesAreCreatedWithTheirArchivedTimes) {
    WriteFile("src/full/file.txt", "inside");
    fs::create_directories(Path("src/empty/inner"));
    // Going 400 days back makes a restored time easy to tell apart from the moment of extraction.
    const auto archived = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const char* d : {"src/full/file.txt", "src/full", "src/empty", "src/empty/inner"})
        fs::last_write_time(Path(d), archived);
    // dirs.zip holds only directories, and mixed.zip adds full with its file.
    Zip("src", "-r ../dirs.zip empty");
    Zip("src", "-r ../mixed.zip full empty");
    for (const std::string archive : {"dirs.zip", "mixed.zip"}) {
        SCOPED_TRACE(archive);
        TZipArchive zip;
        OpenIntoEmptyDirectory(zip, archive, "out");
        EXPECT_EQ(zip.ExtractFiles(), 0) << zip.ErrorMessage();
        EXPECT_EQ(zip.ErrorCode(), 0);
        std::vector<std::string> restored = {"out/empty", "out/empty/inner"};
        if (archive == "mixed.zip") restored.insert(restored.end(), {"out/full", "out/full/file.txt"});
        for (const std::string& path : restored) {
            ASSERT_TRUE(fs::exists(Path(path))) << path;
            // The zip format keeps times to two seconds.
            const auto off = fs::last_write_time(Path(path)) - archived;
            EXPECT_LE(std::chrono::abs(off), std::chrono::seconds(2)) << path;
        }
    }
}
#endif

TEST_F(ArchiveTest, FreshenUpdateAndTestFlags) {
    WriteFile("src/older.txt", "new older");
    WriteFile("src/newer.txt", "new newer");
    WriteFile("src/missing.txt", "new missing");
    Zip("src", "-P '" + std::string(kPackagePassword) + "' ../pkg.zip older.txt newer.txt missing.txt");
    struct Case {
        TZipExtrOptions option;
        const char* older;
        const char* newer;
        bool missingCreated;
        int count;
    };
    // With Freshen, only the older existing file is replaced (count 1). Update also creates
    // missing.txt (count 2). Test writes nothing but counts all three entries.
    for (const Case& c : {Case{ExtrFreshen, "new older", "kept", false, 1}, Case{ExtrUpdate, "new older", "kept", true, 2},
                          Case{ExtrTest, "kept", "kept", false, 3}}) {
        fs::remove_all(Path("out"));
        WriteFile("out/older.txt", "kept");
        WriteFile("out/newer.txt", "kept");
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(Path("out/older.txt"), now - std::chrono::hours(24));
        // older.txt is dated a day back and newer.txt a day ahead. The archived copies are
        // therefore newer than the first and older than the second.
        fs::last_write_time(Path("out/newer.txt"), now + std::chrono::hours(24));
        TZipArchive zip;
        ConfigureLikeInstaller(zip);
        zip.ExtrOptions |= c.option;
        zip.ExtrBaseDir = PathText("out");
        zip.SetZipFileName(PathText("pkg.zip"));
        EXPECT_EQ(zip.ExtractFiles(), 0) << c.option;
        EXPECT_EQ(zip.SuccessCount(), c.count) << c.option;
        EXPECT_EQ(ReadFile(Path("out/older.txt")), c.older) << c.option;
        EXPECT_EQ(ReadFile(Path("out/newer.txt")), c.newer) << c.option;
        EXPECT_EQ(fs::exists(Path("out/missing.txt")), c.missingCreated) << c.option;
    }
}


TEST_F(ArchiveTest, WithoutOverwriteTheHandlerDecides) {
    WriteFile("src/a.txt", "from the archive");
    Zip("src", "../pkg.zip a.txt");
    // Without ExtrOverWrite, the existing file is kept unless the handler sets doOverwrite, which
    // reaches the handler as false.
    for (bool handler : {false, true}) {
        WriteFile("out/a.txt", "already there");
        TZipArchive zip;
        ConfigureLikeInstaller(zip);
        zip.ExtrOptions = ExtrDirNames;
        zip.ExtrBaseDir = PathText("out");
        int asked = 0;
        if (handler)
            zip.OnExtractOverwrite = [&](TZipEvents::Sender, const std::string& file, bool, bool& doOverwrite, int) {
                ++asked;
                EXPECT_EQ(file, "a.txt");
                EXPECT_FALSE(doOverwrite);
                doOverwrite = true;
            };
        zip.SetZipFileName(PathText("pkg.zip"));
        EXPECT_EQ(zip.ExtractFiles(), 0);
        EXPECT_EQ(zip.FullErrorCode(), 0);  // keeping an existing file is no error
        EXPECT_EQ(asked, handler ? 1 : 0);
        EXPECT_EQ(ReadFile(Path("out/a.txt")), handler ? "from the archive" : "already there");
    }
}

}  // namespace
}  // namespace archive::testing
