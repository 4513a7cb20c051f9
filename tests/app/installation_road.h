// The installation road's fixture: the real form (offscreen), the update
// server stand-in in its own process, table files made by tabula-table,
// packages zipped by Info-ZIP and the real zip library.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/value_combo_box.h"
#include "db/client/tabula_engine.h"
#include "db/client/tabula_session.h"
#include "gui/application.h"
#include "scripted_dialogs.h"
#include "../http/test_peers.h"
#include "../platform/lnk_info.h"
#include "../platform/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using app::TfrmMain;

// The tools built with the project, among them tabula-table, which MakeWinkel and several tests
// call through Shell.
const std::string kBin = std::string(VESTARO_BINARY_DIR) + "/bin/";
// StartUpdateServer runs this script with python3, and the script records each request line in
// requests.log, which Requests reads back.
const std::string kServerScript = std::string(VESTARO_SOURCE_DIR) + "/tools/update-server/update_server.py";
// The constructor copies these packages into the scratch tree, so a test can replace or rezip its
// own copy without touching the build output.
const std::string kDemoPackages = std::string(VESTARO_BINARY_DIR) + "/demo-packages/";

// Reads in binary mode so CR LF pairs stay as written. A file that cannot be opened yields an
// empty string.
std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits on LF only, so lines written with CR LF keep their trailing CR; the accented-folder test
// compares against a trailing \r for that reason.
std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(Contents(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A nonzero exit status fails the test with the command shown. As with any ASSERT in a void
// helper, it only returns from Shell, and the caller carries on.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// True only if the file exists and has the owner's execute bit set. It is used on the programs
// that unpacking should have produced.
bool Executable(const std::string& file) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// Each test gets a fresh scratch tree: a product directory whose CONFIG07.INI names company 000,
// that company's GLOBAL directory holding a WINKEL table, and a private copy of the packages.
class InstallationRoad : public ::testing::Test {
protected:
    InstallationRoad() {
        gui::Application::SetTitle("Setup");
        dialogs.form = &form;
        // All three paths end in a slash, because callers append file names by plain
        // concatenation.
        product = root.Path() + "VESTARO07/";
        global = root.Path() + "data/000/GLOBAL/";
        packages = root.Path() + "packages/";
        fs::create_directories(product);
        fs::create_directories(global);
        fs::copy(kDemoPackages, packages);
        // Two companies are listed, but only 000 has a section. Its BEDRIJF_DIRECTORY is the
        // parent of global, and RunWizard asserts that 000 ends up selected.
        root.Write("VESTARO07/CONFIG07.INI", "[BEDRIJVEN]\r\n000=Alpha\r\n001=Beta\r\n[000]\r\nBEDRIJF_DIRECTORY=" +
                                                 root.Path() + "data/000\r\n");
        // Each row is split at the bar into KLANTNUMMER and BTWNUMMER. The first row, K0042, is
        // what the success test expects in every request.
        MakeWinkel({"K0042|BE 0123.456.789", "K0099|NL 1"});
    }
    // Clears the URL so a later test cannot reach this test's server. It also closes the database
    // session, which is reached through db::Session() and so is shared across tests.
    ~InstallationRoad() override {
        ::unsetenv("VESTARO_UPDATE_URL");
        db::Session().SetActive(false);
    }

    // Creates WINKEL with two 20-character string fields. An empty list leaves the table without
    // records.
    void MakeWinkel(const std::vector<std::string>& rows) {
        Shell(kBin + "tabula-table create '" + global + "' WINKEL --field KLANTNUMMER:String:20 "
                   "--field BTWNUMMER:String:20 >/dev/null");
        for (const auto& row : rows) Shell(kBin + "tabula-table insert '" + global + "' WINKEL '" + row + "' >/dev/null");
    }

    // Starts the update server with extra options and points the wizard at it.
    void StartUpdateServer(const std::string& options = "") {
        // The server chooses its port and writes it to the port file. options comes straight from
        // the test, for example --fail or --id.
        server.Start("python3 '" + kServerScript + "' --packages '" + packages + "' --port-file '" + root.Path() +
                         "port' --log '" + root.Path() + "requests.log' " + options,
                     root.Path() + "server.pid", 120);
        // The wizard finds the server through VESTARO_UPDATE_URL, which is set only after the port
        // has been read.
        const std::uint16_t port = http_test::WaitForPortFile(root.Path() + "port");
        ::setenv("VESTARO_UPDATE_URL", ("http://127.0.0.1:" + std::to_string(port) + "/vestaro/").c_str(), 1);
    }

    // Next, Next, Next: through the location and proxy pages into the run.
    // directory: the product directory as the user types it (Windows-1252);
    // beforeRun: what happens after the location page's checks passed.
    void RunWizard(const std::string& directory = "", const std::function<void()>& beforeRun = {}) {
        form.Show();
        form.editVESTARO_DIRECTORY->SetText(directory.empty() ? product : directory);
        // The ASSERT returns from RunWizard before any Next click if company 000 is not the
        // selected value.
        ASSERT_EQ(form.editBEDRIJF_ID->Value(), "000");
        // Two Next clicks lead from the location page to the proxy page. The third click starts
        // the run, which the tests treat as finished once btNEXTClick returns.
        form.btNEXTClick();
        form.btNEXTClick();
        ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgProxy);
        // A GTEST_SKIP or failed ASSERT inside beforeRun only leaves the lambda, so the third Next
        // is still clicked; the read-only test checks Made again for that reason.
        if (beforeRun) beforeRun();
        form.btNEXTClick();
    }

    // One entry per logged request, in order. When no log file exists, Contents gives an empty
    // string, so the result is empty.
    std::vector<std::string> Requests() const { return Lines(root.Path() + "requests.log"); }

    // query must already be escaped, as in id=K0042&key=BE%200123.456.789&module=ziplib.
    static std::string Request(const std::string& query) {
        return "GET /vestaro/checkupdatefile.php?" + query + " HTTP/1.1";
    }

    // A failed run shows exactly one message, over the progress page, and ends on the abort page
    // with Cancel hidden and InstallCompleted false.
    void ExpectFailure(const std::string& message) {
        EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
        EXPECT_FALSE(form.btCANCEL->Visible());
        EXPECT_FALSE(form.InstallCompleted);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].message, message);
        EXPECT_EQ(dialogs.messages[0].pageShown, TfrmMain::pgInstall);  // shown over the progress page
    }

    // Members are built in declaration order, so the application and dialogs exist before form is
    // given dialogs. Form is destroyed first.
    gui::Application& application = gui::EnsureApplication();
    ScratchDir root;
    std::string product, global, packages;
    http_test::BackgroundProcess server;
    ScriptedDialogs dialogs;
    TfrmMain form{dialogs};
};

}  // namespace
