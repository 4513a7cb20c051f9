// The installation road of a company whose data lies on a database server:
// the real form, tabula-server in its own process behind a relay that writes
// down every request it passes on (on the default port 12005, which the
// wizard always uses), the update server stand-in and the real zip library.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "db/remote/request_codes.h"
#include "installation_road.h"
#include "../tools/tabula-server/server_process.h"

namespace {

const std::string kTapScript = std::string(VESTARO_SOURCE_DIR) + "/tools/tabula-tap/tabula_tap.py";

class ServerRoad : public InstallationRoad {
protected:
    ServerRoad() : dbServer("", "[Users]\nwizusr=\"marlowe \"\n[Databases]\nGLOBAL=GLOBAL\n") {
        // The server's customer differs from the one in the company's own
        // files, so the downloads show which one was read.
        const std::string served = dbServer.Dir().Path() + "GLOBAL";
        fs::create_directories(served);
        Shell(kBin + "tabula-table create '" + served + "' WINKEL --field KLANTNUMMER:String:20 "
                   "--field BTWNUMMER:String:20 >/dev/null");
        Shell(kBin + "tabula-table insert '" + served + "' WINKEL 'K0777|NL 777' >/dev/null");
        root.Write("VESTARO07/CONFIG07.INI", "[BEDRIJVEN]\r\n000=Alpha\r\n[000]\r\nBEDRIJF_DIRECTORY=" + root.Path() +
                                                 "data/000\r\nUSE_DBSERVER=1\r\nPC_DBSERVER=127.0.0.1\r\n");
        tap.Start("python3 '" + kTapScript + "' --upstream 127.0.0.1:" + std::to_string(dbServer.Port()) +
                      " --port-file '" + root.Path() + "tap.port' --log '" + root.Path() + "server-requests.log'",
                  root.Path() + "tap.pid", 120);
        http_test::WaitForPortFile(root.Path() + "tap.port");
    }

    // The requests that reached the server, without the pings, which come
    // whenever their time does.
    std::vector<std::string> ServerRequests() const {
        std::vector<std::string> requests;
        for (const std::string& line : Lines(root.Path() + "server-requests.log"))
            if (line != "REQUEST_PING") requests.push_back(line);
        return requests;
    }
    // Waits up to 5 seconds for the relay to see the connection end.
    void WaitForClose(const std::string& line) const {
        for (int i = 0; i < 500; ++i) {
            const auto requests = ServerRequests();
            if (std::find(requests.begin(), requests.end(), line) != requests.end()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ServerProcess dbServer;
    http_test::BackgroundProcess tap;
};

TEST_F(ServerRoad, InstallsWithTheCustomerFromTheServerAndLogsOutAtTheEnd) {
    ASSERT_TRUE(dbServer.Running()) << dbServer.Log();
    StartUpdateServer("--id K0777 --key 'NL 777'");
    RunWizard();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    EXPECT_TRUE(form.InstallCompleted);

    const std::string ids = "id=K0777&key=NL%20777&module=";
    EXPECT_EQ(Requests(), (std::vector<std::string>{Request(ids + "ziplib"), Request(ids + "inst_upgbg"),
                                                    Request(ids + "viveduro"), Request(ids + "uploadklantsync"),
                                                    Request(ids + "downloadklantsync")}));
    // The same three files and four shortcuts as on the local road.
    const std::string sync = product + "Sync/Klant/";
    EXPECT_EQ(Contents(sync + "viradevid.ini"),
              "[SETUP]\r\nVESTARO_DIRECTORY=" + product + "\r\nBEDRIJF_ID=000\r\nEMAILADRES=\r\n");
    for (const std::string task : {"uploadklantsync.xml", "downloadklantsync.xml"})
        EXPECT_NE(Contents(sync + task).find("<Task>\r\n"), std::string::npos) << task;
    ASSERT_TRUE(HaveLnkInfo()) << "lnkinfo (Debian liblnk-utils) is missing; scripts/bootstrap installs it";
    for (const std::string link : {"UploadViradEvid Instellingen.lnk", "DownloadViradEvid Instellingen.lnk",
                                   "UploadViradEvid Taak inplannen.lnk", "DownloadViradEvid Taak inplannen.lnk"})
        EXPECT_EQ(LnkInfo(sync + link)["Working directory"], sync) << link;
    EXPECT_TRUE(Executable(sync + "DownloadViradEvid.exe"));

    // The session stays logged in on the server until the program ends.
    EXPECT_TRUE(db::Session().Active());
    EXPECT_EQ(db::Session().SessionType(), db::stRemote);
    const std::vector<std::string> duringTheRun = ServerRequests();
    db::Engine().SetActive(false);  // what the program's end does
    WaitForClose("close 1");

    std::vector<std::string> expected = {
        "connect 1",           "REQUEST_CONNECTPARAMS", "REQUEST_LOGIN",        "REQUEST_SESSIONPARAMS",
        "REQUEST_OPENDATADIR", "REQUEST_CREATESTMT",    "REQUEST_PREPARESTMT",  "REQUEST_EXECUTESTMT",
        "REQUEST_SETTOBEGIN",  "REQUEST_GETNEXTRECORD"};
    const std::vector<std::string> end = {"REQUEST_FREESTMT", "REQUEST_CLOSEDATADIR", "REQUEST_LOGOUT", "close 1"};
    const std::vector<std::string> requests = ServerRequests();
    ASSERT_GE(requests.size(), expected.size() + end.size()) << ::testing::PrintToString(requests);
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + expected.size()), expected)
        << ::testing::PrintToString(requests);
    // Between them only further row requests of the query.
    for (std::size_t i = expected.size(); i + end.size() < requests.size(); ++i)
        EXPECT_EQ(requests[i], "REQUEST_GETNEXTRECORD") << ::testing::PrintToString(requests);
    EXPECT_EQ(std::vector<std::string>(requests.end() - static_cast<std::ptrdiff_t>(end.size()), requests.end()), end)
        << ::testing::PrintToString(requests);
    // Nothing of the end went out before the program ended.
    EXPECT_EQ(std::count(duringTheRun.begin(), duringTheRun.end(), "REQUEST_CLOSEDATADIR"), 0);
    EXPECT_EQ(std::count(duringTheRun.begin(), duringTheRun.end(), "REQUEST_LOGOUT"), 0);
    EXPECT_TRUE(dbServer.WaitForLog("logged out")) << dbServer.Log();
}

// Stopped while the user is on the location page: the run goes to the
// company's own files without a word.
TEST_F(ServerRoad, AServerStoppedBeforeTheRunFallsBackToTheLocalFiles) {
    ASSERT_TRUE(dbServer.Running()) << dbServer.Log();
    StartUpdateServer("--id K0042 --key 'BE 0123.456.789'");
    form.Show();
    form.editVESTARO_DIRECTORY->SetText(product);
    form.btNEXTClick();
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgLocation);
    ASSERT_EQ(dbServer.Stop(), 0);
    tap.Stop();
    form.btNEXTClick();
    form.btNEXTClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    EXPECT_EQ(Requests().front(), Request("id=K0042&key=BE%200123.456.789&module=ziplib"));
    EXPECT_EQ(db::Session().SessionType(), db::stLocal);
    EXPECT_TRUE(fs::exists(product + "Sync/Klant/viradevid.ini"));
}

// Killed once the query is under way: the engine's message, page 5, and
// nothing downloaded or written.
TEST_F(ServerRoad, AServerKilledDuringTheRunEndsOnTheAbortPage) {
    ASSERT_TRUE(dbServer.Running()) << dbServer.Log();
    StartUpdateServer();
    db::Session().SetRemoteTrace(true);
    db::Session().OnRemoteTrace = [this](db::TTabulaSession&, const db::TTraceRecord& record) {
        if (record.Kind == db::trRequest && record.RequestCode == db::REQUEST_PREPARESTMT) dbServer.Stop(SIGKILL);
    };
    RunWizard();
    db::Session().OnRemoteTrace = nullptr;
    EXPECT_FALSE(dbServer.Running());
    ExpectFailure("TABULA Engine Error # 11276 The connection to the database server at '127.0.0.1' has been lost");
    EXPECT_TRUE(Requests().empty());
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(product))
        left.push_back(entry.path().string().substr(product.size()));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"CONFIG07.INI", "Sync", "Sync/Klant"}));
}

}  // namespace
