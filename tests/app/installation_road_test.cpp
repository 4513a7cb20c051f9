// The whole installation road: the real form (offscreen), the update server
// stand-in in its own process, table files made by tabula-table, packages
// zipped by Info-ZIP and the real zip library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "archive/zip_archive.h"
#include "installation_road.h"
#include "../tools/tabula-server/server_process.h"

namespace {

// The server is given the id and key of the first WINKEL row. The five requests must come in the
// order ziplib, inst_upgbg, viveduro, uploadklantsync, downloadklantsync.
TEST_F(InstallationRoad, InstallsEveryModuleWritesTheFilesAndSchedulesBothTasks) {
    StartUpdateServer("--id K0042 --key 'BE 0123.456.789'");
    RunWizard();
    // The streamed text is evaluated only when the assertion fails, so messages[0] is never read
    // from an empty list.
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    EXPECT_TRUE(form.InstallCompleted);
    EXPECT_TRUE(form.btFINISH->IsInFrontOf(form.btNEXT));

    // The space in the VAT number is sent as %20.
    const std::string ids = "id=K0042&key=BE%200123.456.789&module=";
    EXPECT_EQ(Requests(), (std::vector<std::string>{Request(ids + "ziplib"), Request(ids + "inst_upgbg"),
                                                    Request(ids + "viveduro"), Request(ids + "uploadklantsync"),
                                                    Request(ids + "downloadklantsync")}));

    const std::string sync = product + "Sync/Klant/";
    EXPECT_EQ(form.InstallDir, product);
    EXPECT_EQ(form.SyncDir, sync);
    EXPECT_EQ(Contents(product + "ZipLib179.dll"), Contents(packages + "ZipLib179.dll"));
    // Two programs land directly in the product directory and two in the sync directory.
    for (const std::string& file : {product + "inst_upgbg.exe", product + "ViveDuro.exe",
                                   sync + "UploadViradEvid.exe", sync + "DownloadViradEvid.exe"})
        EXPECT_TRUE(Executable(file)) << file;
    EXPECT_EQ(Contents(product + "Upgrade/readme.txt"), "Upgrade notes of the demo package.\r\n");
    // Each package archive is removed once it has been unpacked.
    for (const std::string& archive : {product + "inst_upgbg.zip", product + "viveduro.zip",
                                      sync + "uploadklantsync.zip", sync + "downloadklantsync.zip"})
        EXPECT_FALSE(fs::exists(archive)) << archive;

    // The ini uses CR LF line ends. It holds the product directory as typed and the selected
    // company, and EMAILADRES is empty.
    EXPECT_EQ(Contents(sync + "viradevid.ini"),
              "[SETUP]\r\nVESTARO_DIRECTORY=" + product + "\r\nBEDRIJF_ID=000\r\nEMAILADRES=\r\n");
    // The task file embeds the full path of the download program, so its text depends on where the
    // product directory lies.
    EXPECT_EQ(Contents(sync + "downloadklantsync.xml"),
              "<Task>\r\n<Taskname>DownloadViradEvid</Taskname>\r\n<ApplicationName>" + sync +
                  "DownloadViradEvid.exe</ApplicationName>\r\n<Comments>Download klanten voor "
                  "synchronisatie</Comments>\r\n<TriggerType>ttWeekly</TriggerType>\r\n<WeeksInterval>1</"
                  "WeeksInterval>\r\n<rgfDaysOfTheWeek>126</rgfDaysOfTheWeek>\r\n</Task>\r\n");
    ASSERT_TRUE(HaveLnkInfo()) << "lnkinfo (Debian liblnk-utils) is missing; scripts/bootstrap installs it";
    for (const std::string link : {"UploadViradEvid Instellingen.lnk", "DownloadViradEvid Instellingen.lnk",
                                   "UploadViradEvid Taak inplannen.lnk", "DownloadViradEvid Taak inplannen.lnk"}) {
        // For each of the four shortcuts, lnkinfo must report exactly one working directory, and
        // it must be the sync directory.
        const auto fields = LnkInfo(sync + link);
        ASSERT_EQ(fields.count("Working directory"), 1u) << link;
        EXPECT_EQ(fields.at("Working directory"), sync) << link;
    }
    // The scheduling shortcut passes the task file as a single quoted argument.
    EXPECT_EQ(LnkInfo(sync + "DownloadViradEvid Taak inplannen.lnk")["Command line arguments"],
              "\"" + sync + "downloadklantsync.xml\"");

    // Two yes answers for the dialogs that btFINISHClick raises. ViveDuro.log must then list the
    // upload task file before the download one, one per line.
    dialogs.answers = {true, true};
    form.btFINISHClick();
    EXPECT_EQ(Lines(product + "ViveDuro.log"),
              (std::vector<std::string>{sync + "uploadklantsync.xml", sync + "downloadklantsync.xml"}));
}

// A company on a database server: the customer comes from the server's
// GLOBAL database, not from the company's own files.
TEST_F(InstallationRoad, ACompanyOnADatabaseServerReadsItsCustomerFromTheServer) {
    // The table is created in the served GLOBAL directory with customer K0777. The local
    // data/000/GLOBAL still holds K0042, so the first request shows which source was read.
    ServerProcess dbServer("", "[Users]\nwizusr=\"marlowe \"\n[Databases]\nGLOBAL=GLOBAL\n");
    ASSERT_TRUE(dbServer.Running()) << dbServer.Log();
    const std::string served = dbServer.Dir().Path() + "GLOBAL";
    fs::create_directories(served);
    Shell(kBin + "tabula-table create '" + served + "' WINKEL --field KLANTNUMMER:String:20 "
               "--field BTWNUMMER:String:20 >/dev/null");
    Shell(kBin + "tabula-table insert '" + served + "' WINKEL 'K0777|NL 777' >/dev/null");
    // USE_DBSERVER and PC_DBSERVER point company 000 at the server on 127.0.0.1. The port comes
    // from SetRemotePort on the shared session.
    root.Write("VESTARO07/CONFIG07.INI", "[BEDRIJVEN]\r\n000=Alpha\r\n[000]\r\nBEDRIJF_DIRECTORY=" + root.Path() +
                                             "data/000\r\nUSE_DBSERVER=1\r\nPC_DBSERVER=127.0.0.1\r\n");
    db::Session().SetRemotePort(dbServer.Port());
    StartUpdateServer("--id K0777 --key 'NL 777'");
    RunWizard();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    // Only the first request is checked, and it must carry the server's K0777 rather than the
    // local K0042.
    EXPECT_EQ(Requests().front(), Request("id=K0777&key=NL%20777&module=ziplib"));
    EXPECT_TRUE(db::Session().Active());
    EXPECT_EQ(db::Session().SessionType(), db::stRemote);
    // The shared session is put back to local, with an empty host and the port it is reset to, so
    // that later tests do not use this server.
    db::Session().SetActive(false);
    db::Session().SetSessionType(db::stLocal);
    db::Session().SetRemoteHost("");
    db::Session().SetRemotePort(12005);
    // Waits until the server has logged the logout caused by SetActive(false).
    EXPECT_TRUE(dbServer.WaitForLog("logged out"));
}

// The ziplib request is skipped because the library is already present, which leaves four
// requests. An empty WINKEL gives an empty id and key rather than an error.
TEST_F(InstallationRoad, APresentZipLibraryIsNotDownloadedAgainAndAnEmptyTableGivesEmptyValues) {
    fs::remove_all(global);
    fs::create_directories(global);
    MakeWinkel({});
    fs::copy_file(packages + "ZipLib179.dll", product + "ZipLib179.dll");
    StartUpdateServer();
    RunWizard();
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], Request("id=&key=&module=inst_upgbg"));
}

// The proxy changes only the route: all five requests still appear in the update server's log.
TEST_F(InstallationRoad, ThroughAProxyWhenTheUserAsksForOne) {
    StartUpdateServer();
    http_test::Tinyproxy proxy;
    form.PROXY_USE->SetChecked(true);
    form.PROXY_SERVER->SetText("127.0.0.1");
    form.PROXY_POORT->SetText(std::to_string(proxy.Port()));
    RunWizard();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    EXPECT_EQ(Requests().size(), 5u);
}

struct FailureRoad {
    const char* name;
    // serverOptions tells the update server which module gets which status, or an empty body.
    const char* serverOptions;
    const char* message;  // empty: checked by the case itself
};

class InstallationFailure : public InstallationRoad, public ::testing::WithParamInterface<FailureRoad> {};

TEST_P(InstallationFailure, EndsOnTheAbortPageWithTheMessage) {
    StartUpdateServer(GetParam().serverOptions);
    RunWizard();
    ExpectFailure(GetParam().message);
}

// Statuses 200 and 404 give the wizard's Dutch download message, 421 gives the raw status line,
// and an accepted reply without a body names the module.
INSTANTIATE_TEST_SUITE_P(
    Roads, InstallationFailure,
    ::testing::Values(FailureRoad{"status200", "--fail inst_upgbg=200", "Fout 200 bij downloaden van de modules"},
                      FailureRoad{"status404", "--fail viveduro=404", "Fout 404 bij downloaden van de modules"},
                      FailureRoad{"statusOutsideTheList", "--fail viveduro=421", "HTTP/1.1 421 Misdirected Request"},
                      FailureRoad{"acceptedWithoutBody", "--empty inst_upgbg", "Geen gegevens ontvangen voor module inst_upgbg"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallationRoad, NothingListeningFailsWithTheSocketError) {
    ::setenv("VESTARO_UPDATE_URL", ("http://127.0.0.1:" + std::to_string(http_test::FreePort()) + "/vestaro/").c_str(), 1);
    RunWizard();
    ExpectFailure("Socket Error # 10061\r\nConnection refused.");
}

TEST_F(InstallationRoad, AFailureInTheThirdModuleKeepsWhatTheFirstTwoInstalled) {
    // The third module fails with 500 after the first two were installed. Their archives are
    // already removed, and the sync directory exists but stays empty.
    StartUpdateServer("--fail uploadklantsync=500");
    RunWizard();
    ExpectFailure("Fout 500 bij downloaden van de modules");
    const std::string sync = product + "Sync/Klant/";
    EXPECT_TRUE(fs::exists(product + "inst_upgbg.exe"));
    EXPECT_TRUE(fs::exists(product + "ViveDuro.exe"));
    EXPECT_FALSE(fs::exists(product + "inst_upgbg.zip"));
    EXPECT_FALSE(fs::exists(product + "viveduro.zip"));
    EXPECT_TRUE(fs::is_directory(sync));
    EXPECT_TRUE(fs::is_empty(sync));  // nothing of the third module, not even its archive
}

TEST_F(InstallationRoad, AnArchiveWithAnotherPasswordFailsTheUnpacking) {
    const std::string stage = root.Path() + "stage/";
    fs::create_directories(stage);
    root.Write("stage/ViveDuro.exe", "#!/bin/sh\n");
    fs::remove(packages + "viveduro.zip");
    // The archive is rebuilt with a different password. Only the Unzip Error prefix of the message
    // is checked, the archive stays, and nothing of it is unpacked.
    Shell("cd '" + stage + "' && zip -q -P other '" + packages + "viveduro.zip' ViveDuro.exe");
    StartUpdateServer();
    RunWizard();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].message.rfind("Unzip Error:", 0), 0u) << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_TRUE(fs::exists(product + "viveduro.zip"));  // the archive that failed stays
    EXPECT_FALSE(fs::exists(product + "ViveDuro.exe"));
}

TEST_F(InstallationRoad, AMissingCustomerTableReportsTheEngineError) {
    // With no WINKEL table the customer query fails before any download, so the server logs no
    // request.
    fs::remove_all(global);
    fs::create_directories(global);
    StartUpdateServer();
    RunWizard();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].message.rfind("TABULA Engine Error # 11010 Table or backup file '", 0), 0u)
        << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_TRUE(Requests().empty());
}

}  // namespace

namespace {

TEST_F(InstallationRoad, CancelAndClosingTheWindowDuringExtractionLeaveTheRunToFinish) {
    StartUpdateServer();
    // The user acts while the archive component lets messages through: the
    // first report confirms Cancel, a later one closes the window.
    int reports = 0;
    // The wrapper first calls the form's own progress handler and then acts as the user: Cancel on
    // the first report, closing the window on the third.
    form.ZipArchive->OnTotalProgress = [&](archive::TZipEvents::Sender, std::int64_t, int percent) {
        form.ZipArchiveTotalProgress(percent);
        if (++reports == 1) {
            dialogs.answers = {true};
            // Confirming Cancel moves to the abort page at once, yet the run continues; the test
            // later expects InstallCompleted and a written viradevid.ini.
            form.btCANCELClick();
            EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
        } else if (reports == 3) {
            form.close();
        }
    };
    RunWizard();
    // At least three reports means the window close was reached.
    EXPECT_GE(reports, 3);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(form.InstallCompleted);  // the run went on to its end
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(fs::exists(product + "Sync/Klant/viradevid.ini"));
}

}  // namespace

namespace {

// onDisk is the folder's UTF-8 name and typed is the same name in Windows-1252. The wizard keeps
// typed in InstallDir and in the ini, while the files land in the UTF-8 folder.
TEST_F(InstallationRoad, InstallsIntoAFolderNamedWithAccentsAndTheEuroSign) {
    // The same folder as the system names it (UTF-8) and as the wizard holds
    // it (Windows-1252): "Café ë€".
    const std::string onDisk = root.Path() + "Caf\xC3\xA9 \xC3\xAB\xE2\x82\xAC/VESTARO07/";
    const std::string typed = root.Path() + "Caf\xE9 \xEB\x80/VESTARO07/";
    fs::create_directories(onDisk);
    // Only CONFIG07.INI is copied. Its BEDRIJF_DIRECTORY still points into the fixture's data/000,
    // so the customer table is the usual one.
    fs::copy_file(product + "CONFIG07.INI", onDisk + "CONFIG07.INI");
    StartUpdateServer();
    RunWizard(typed);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].message;
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    EXPECT_EQ(form.InstallDir, typed);
    EXPECT_EQ(Contents(onDisk + "ZipLib179.dll"), Contents(packages + "ZipLib179.dll"));
    EXPECT_TRUE(Executable(onDisk + "ViveDuro.exe"));
    EXPECT_TRUE(Executable(onDisk + "Sync/Klant/DownloadViradEvid.exe"));
    EXPECT_FALSE(fs::exists(onDisk + "viveduro.zip"));
    // This is the ini's second line, and Lines leaves the CR of the CR LF on it.
    EXPECT_EQ(Lines(onDisk + "Sync/Klant/viradevid.ini")[1], "VESTARO_DIRECTORY=" + typed + "\r");
}

TEST_F(InstallationRoad, ADownloadedZipLibraryThatDoesNotLoadIsNotKept) {
    // The served ZipLib179.dll is plain text, so it downloads but fails to load. The run stops
    // after that single request.
    fs::remove(packages + "ZipLib179.dll");
    root.Write("packages/ZipLib179.dll", "an error page, not a library\n");
    StartUpdateServer();
    RunWizard();
    ExpectFailure("Unzip Error:10650: Failed to load " + product + "ZipLib179.dll");
    // Gone, so that the next run downloads the library again.
    EXPECT_FALSE(fs::exists(product + "ZipLib179.dll"));
    EXPECT_EQ(Requests().size(), 1u);
}

// The window lives while a download waits on a server that says nothing:
// timers run, Cancel is asked and confirmed (page 5 at once, the run goes
// on) and the window can be closed, all before the server answers.
TEST_F(InstallationRoad, TheWindowStaysAliveWhileADownloadWaitsOnAStalledServer) {
    // The server is silent for four seconds and then sends a 404, so the run waits on the reply
    // the whole time.
    http_test::ScriptedServer stalled({{"*", http_test::Actions()
                                                 .Sleep(4)
                                                 .Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                                                 .Close()}});
    ::setenv("VESTARO_UPDATE_URL", stalled.Url("/vestaro/").c_str(), 1);

    QElapsedTimer clock;
    qint64 lastTick = -1, longestGap = 0;
    int ticksWhileWaiting = 0;
    bool cancelled = false;
    // The timer fires on the test's own thread, so its ticks arrive only while the event loop
    // keeps turning during the download.
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Waiting: the request reached the server, and the run has not ended.
        if (stalled.Requests().empty() || !dialogs.messages.empty()) return;
        const qint64 now = clock.elapsed();
        // longestGap is the largest interval between ticks counted while waiting.
        if (lastTick >= 0) longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticksWhileWaiting;
        if (!cancelled) {
            cancelled = true;
            dialogs.answers = {true};
            form.btCANCEL->Click();
            EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
        } else if (ticksWhileWaiting == 10) {
            form.close();
        }
    });
    clock.start();
    ticker.start();
    RunWizard();
    ticker.stop();

    // Ten or more ticks proves that the close happened while the download was still waiting.
    EXPECT_GE(ticksWhileWaiting, 10);
    std::printf("longest gap between timer events while the download waited: %lld ms\n",
                static_cast<long long>(longestGap));
    // Far below the server's silence of four seconds even on a loaded machine.
    EXPECT_LT(longestGap, 1500);
    // Even after Cancel and the close, the run still received the 404 and reported it as its
    // single message.
    ASSERT_EQ(dialogs.messages.size(), 1u);  // the run went on to its error
    EXPECT_EQ(dialogs.messages[0].message, "Fout 404 bij downloaden van de modules");
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.InstallCompleted);
}

}  // namespace
