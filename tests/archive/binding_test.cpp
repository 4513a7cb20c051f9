// Loading, checking, calling and releasing the zip library.
#include <cstdlib>
#include <cstring>

#include "../support/environment_variables.h"
#include "archive/zip_dynamic_bind.h"
#include "archive/zip_worker.h"
#include "archive_fixture.h"
#include "platform/dynamic_library.h"

namespace archive::testing {
namespace {

// This is the file whose load state the tests check by path, inside whichever library directory a
// case uses.
std::string LibraryFileIn(const std::string& directory) { return directory + "/ZipLib179.dll"; }

class BindingTest : public ArchiveTest {
protected:
    // Every binding test starts with pkg.zip holding the single entry a.txt, extracted into the
    // scratch root.
    void SetUp() override {
        ArchiveTest::SetUp();
        WriteFile("src/a.txt", "a");
        Zip("src", "../pkg.zip a.txt");
        // The fake library's result and version follow these variables. Clearing them keeps a
        // value set by an earlier test from changing what the fake reports.
        test_env::Unset("FAKE_ZL_RESULT");
        test_env::Unset("FAKE_ZL_VERSION");
    }
    void TearDown() override {
        test_env::Unset("FAKE_ZL_RESULT");
        test_env::Unset("FAKE_ZL_VERSION");
        ArchiveTest::TearDown();
    }
    void Prepare(TZipArchive& zip, const std::string& libraryDirectory) {
        ConfigureLikeInstaller(zip, libraryDirectory);
        // PathText("") is the scratch root itself, where pkg.zip lies.
        zip.ExtrBaseDir = PathText("");
        zip.SetZipFileName(PathText("pkg.zip"));
    }
};

TEST_F(BindingTest, TheFileInDllDirectoryIsLoadedAndReleasedAfterwards) {
    TZipArchive zip;
    // A trailing delimiter is passed so that DLLDirectory can be seen to return the name without
    // it.
    Prepare(zip, LibraryDirectory() + "/");  // one trailing delimiter is dropped
    EXPECT_EQ(zip.DLLDirectory(), LibraryDirectory());
    std::string loaded;
    zip.OnMessage = [&](TZipEvents::Sender, int, const std::string& text) {
        if (text.rfind("Loaded ", 0) == 0) loaded = text;
        // This check runs while messages arrive, that is during the operation, when the library
        // must be loaded.
        EXPECT_TRUE(platform::IsLibraryLoaded(LibraryFileIn(LibraryDirectory())));
    };
    EXPECT_EQ(zip.ExtractFiles(), 0);
    // The reported path is canonical, so the expected file is canonicalised too.
    EXPECT_EQ(loaded, "Loaded " + fs::canonical(LibraryFileIn(LibraryDirectory())).string());
    // With Dll_Load false, the library is released after ExtractFiles, and the version, Dll_Load
    // and usage bits all return to their idle values.
    EXPECT_EQ(zip.Engine().Version(), 0);  // cleared with the unload
    EXPECT_FALSE(zip.Dll_Load());
    EXPECT_FALSE(platform::IsLibraryLoaded(LibraryFileIn(LibraryDirectory())));
    EXPECT_EQ(zip.Engine().UsageBits(), 0u);

    // Dll_Load keeps it loaded between operations.
    zip.SetDll_Load(true);
    EXPECT_TRUE(zip.Dll_Load());
    // Turning Dll_Load on loads the library at once, so its version, 179, is known before any
    // operation runs.
    EXPECT_EQ(zip.Engine().Version(), 179);
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_TRUE(platform::IsLibraryLoaded(LibraryFileIn(LibraryDirectory())));
    zip.SetDll_Load(false);
    // Turning it off again releases the library immediately, not at the next operation.
    EXPECT_FALSE(platform::IsLibraryLoaded(LibraryFileIn(LibraryDirectory())));

    // A directory beginning with "." lies relative to the program's directory.
    zip.SetDLLDirectory("./../bin");
    // The expected message is the same as before, so "./../bin" resolves to the same library file
    // as LibraryDirectory.
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(loaded, "Loaded " + fs::canonical(LibraryFileIn(LibraryDirectory())).string());
}

TEST_F(BindingTest, WithoutTheFileInDllDirectoryTheBareNameIsTried) {
    fs::create_directories(Path("empty"));
    TZipArchive zip;
    Prepare(zip, PathText("empty"));
    // The directory exists but holds no library, and loading by the bare name fails as well. The
    // result is 10650, with FullErrorCode left at 0.
    EXPECT_EQ(zip.ExtractFiles(), 10650);
    EXPECT_EQ(zip.ErrorMessage(), "Failed to load ZipLib179.dll");
    EXPECT_EQ(zip.FullErrorCode(), 0);
}

TEST_F(BindingTest, VersionOutsideTheWindowIsRefusedAndUnloaded) {
    TZipArchive zip;
    Prepare(zip, LibraryV301Directory());
    // The v301 build loads, but its version is refused with 10651 and the library is unloaded at
    // once, leaving no usage bits behind.
    EXPECT_EQ(zip.ExtractFiles(), 10651);
    const std::string path = fs::canonical(LibraryFileIn(LibraryV301Directory())).string();
    EXPECT_EQ(zip.ErrorMessage(), "Unable to load " + path + " - It is old or corrupt");
    EXPECT_FALSE(platform::IsLibraryLoaded(path));
    EXPECT_FALSE(zip.Dll_Load());
    EXPECT_EQ(zip.Engine().UsageBits(), 0u);

    // The fake reports the version given in FAKE_ZL_VERSION. Together with the v301 build this
    // shows that 178 and 301 are refused while 300 is accepted.
    test_env::Set("FAKE_ZL_VERSION", "178");
    TZipArchive old;
    Prepare(old, FakeLibraryDirectory());
    EXPECT_EQ(old.ExtractFiles(), 10651);
    EXPECT_EQ(old.ErrorMessage(), "Unable to load fake ZipLib179.dll - It is old or corrupt");
    test_env::Set("FAKE_ZL_VERSION", "300");
    // The same object succeeds once the variable changes, so a refused load leaves nothing that
    // blocks a later one.
    EXPECT_EQ(old.ExtractFiles(), 0);
}

TEST_F(BindingTest, NegativeResultsMapToTheirMessages) {
    struct Case {
        const char* result;
        int code;
        const char* message;
    };
    // FAKE_ZL_RESULT becomes the fake's return value. From -1 to -5 each value has its own code
    // and text, while -6 and -77 both give 10124 with the number in the text. A result of 4 is no
    // error and is reported as four files by SuccessCount.
    for (const Case& c : {Case{"-1", 10120, "DLL Error - User Cancelled"}, Case{"-2", 10118, "DLL Error - Aborting"},
                          Case{"-3", 10123, "DLL Error - Exception in handler "},
                          Case{"-4", 10121, "DLL Error - Not enough memory"},
                          Case{"-5", 10122, "DLL Error - Invalid structure"},
                          Case{"-6", 10124, "critical DLL Error -6"}, Case{"-77", 10124, "critical DLL Error -77"},
                          Case{"4", 0, ""}}) {
        test_env::Set("FAKE_ZL_RESULT", c.result);
        TZipArchive zip;
        Prepare(zip, FakeLibraryDirectory());
        EXPECT_EQ(zip.ExtractFiles(), c.code) << c.result;
        EXPECT_EQ(zip.ErrorMessage(), c.message) << c.result;
        EXPECT_EQ(zip.SuccessCount(), c.code ? 0 : 4) << c.result;
        EXPECT_EQ(zip.FullErrorCode(), 0) << c.result;
        // Each pass unloads the fake again, because Dll_Load stays false.
        EXPECT_FALSE(platform::IsLibraryLoaded(LibraryFileIn(FakeLibraryDirectory())));
    }
}

TEST_F(BindingTest, AbortPassesTheKeyTheLibraryHandedOver) {
    TZipArchive zip;
    Prepare(zip, FakeLibraryDirectory());
    zip.SetDll_Load(true);  // keep the fake loaded to read what it was given
    int processed = 0;
    zip.GuiHooks().ProcessMessages = [&] { ++processed; };
    std::int32_t keyDuringCall = 0;
    zip.OnTotalProgress = [&](TZipEvents::Sender, std::int64_t, int) {
        // AbortKey is read inside the library call, while the key handed over by the fake is held.
        keyDuringCall = zip.Engine().AbortKey();
        zip.Abort();
    };
    zip.ExtractFiles();
    // This is the value the fake handed over; the component passes it back when Abort is called.
    EXPECT_EQ(keyDuringCall, 0x5A17C0DE);
    EXPECT_EQ(zip.Engine().AbortKey(), 0);  // cleared after the call
    EXPECT_EQ(processed, 1);                // the progress report only, not the key hand-over

    int error = 0;
    std::string text;
    // The component still holds the fake loaded, so opening it again reaches the same module. Its
    // Fake_LastAbortKey export then reports the key that Abort passed.
    auto fake = platform::DynamicLibrary::Open(LibraryFileIn(FakeLibraryDirectory()), error, text);
    ASSERT_TRUE(fake);
    auto lastKey = reinterpret_cast<std::int32_t (*)()>(fake->EntryPoint("Fake_LastAbortKey"));
    ASSERT_NE(lastKey, nullptr);
    EXPECT_EQ(lastKey(), 0x5A17C0DE);
    zip.SetDll_Load(false);
}

TEST_F(BindingTest, CallbackRepliesFitTheirBuffers) {
    TZipArchive zip;
    TZADynamicBind& bind = zip.Engine();
    // The handlers reply with more text than the record can hold, to show that the copies are cut
    // to fit.
    zip.OnSetExtName = [](TZipEvents::Sender, std::string& name, bool& changed) {
        name = std::string(600, 'n');
        changed = true;
    };
    zip.OnPasswordError = [](TZipEvents::Sender, bool, std::string& password, const std::string&, unsigned& repeat,
                             TPasswordAction& action) {
        password = std::string(100, 'p');
        repeat = 40;
        action = TPasswordAction::OK;
    };
    ZLCallbackRecord record{};
    // Filling the reply with 'x' first shows that the copied text is terminated and not merely
    // laid over old bytes.
    std::memset(record.U.Reply, 'x', sizeof record.U.Reply);
    record.ActionCode = ZL_ACTION_EXTRACT_NAME;
    record.EntryName = "short.txt";
    EXPECT_EQ(TZADynamicBind::Callback(&bind, &record), 0);
    EXPECT_EQ(record.ActionCode, ZL_REPLY_YES);
    // The 600-character name comes back as 511 characters, and the reply means yes.
    EXPECT_EQ(std::string(record.U.Reply), std::string(511, 'n'));

    record = ZLCallbackRecord{};
    record.ActionCode = ZL_ACTION_PASSWORD;
    record.EntryName = "secret.txt";
    EXPECT_EQ(TZADynamicBind::Callback(&bind, &record), 0);
    EXPECT_EQ(record.ActionCode, ZL_REPLY_YES);
    // The 100-character password is cut to 80, and the repeat count of 40 is capped at 15 in Arg1.
    EXPECT_EQ(std::string(record.U.Reply), std::string(80, 'p'));
    EXPECT_EQ(record.Arg1, 15);

    // Without a handler, unattended: 10151 recorded and no password given.
    zip.OnPasswordError = nullptr;
    bind.Settings.Unattended = true;
    record = ZLCallbackRecord{};
    record.ActionCode = ZL_ACTION_PASSWORD;
    record.EntryName = "secret.txt";
    EXPECT_EQ(TZADynamicBind::Callback(&bind, &record), 0);
    EXPECT_EQ(record.ActionCode, ZL_REPLY_NO);
    EXPECT_EQ(zip.ErrorCode(), 10151);
    EXPECT_EQ(zip.ErrorMessage(), "Error - no extract password given");

    // A handler that raises: its text is kept, the library told to stop.
    zip.OnTick = [](TZipEvents::Sender) { throw base::Exception("tick failed"); };
    record = ZLCallbackRecord{};
    record.ActionCode = ZL_ACTION_TICK;
    // A throwing handler makes the callback return 10106 and set Cancel. The exception text is
    // kept with an index prefix.
    EXPECT_EQ(TZADynamicBind::Callback(&bind, &record), 10106);
    EXPECT_EQ(bind.HandlerException(), " #0 \"tick failed\"");
    EXPECT_TRUE(bind.Cancel);
}

TEST_F(BindingTest, LibraryMessagesAndSkipsSetBothCodes) {
    TZipArchive zip;
    TZADynamicBind& bind = zip.Engine();
    std::vector<std::pair<int, std::string>> messages;
    zip.OnMessage = [&](TZipEvents::Sender, int code, const std::string& text) { messages.emplace_back(code, text); };
    ZLCallbackRecord record{};
    record.ActionCode = ZL_ACTION_MESSAGE;
    // Arg1 is a full code whose low byte becomes ErrorCode, so 0x1B03 gives 3. The whole value is
    // kept as FullErrorCode and the entry name becomes the message.
    record.Arg1 = 0x1B03;
    record.EntryName = "a.txt: bad";
    TZADynamicBind::Callback(&bind, &record);
    EXPECT_EQ(zip.ErrorCode(), 3);
    EXPECT_EQ(zip.FullErrorCode(), 0x1B03);
    EXPECT_EQ(zip.ErrorMessage(), "a.txt: bad");

    record = ZLCallbackRecord{};
    record.ActionCode = ZL_ACTION_SKIPPED;
    record.Arg1 = 0x0107;
    record.EntryName = "b.txt";
    // The skip sets the codes the same way (0x0107 gives 7). OnMessage then receives code 10125
    // with the text "Skipped b.txt 4" for an Arg2 of 5.
    record.U.In.Arg2 = 5;
    TZADynamicBind::Callback(&bind, &record);
    EXPECT_EQ(zip.ErrorCode(), 7);
    EXPECT_EQ(zip.FullErrorCode(), 0x0107);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_pair(0x1B03, std::string("a.txt: bad")));
    EXPECT_EQ(messages[1], std::make_pair(10125, std::string("Skipped b.txt 4")));
}

}  // namespace
}  // namespace archive::testing
