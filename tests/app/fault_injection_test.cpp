// Faults injected on the installation road, end to end with the real form:
// broken replies of the update server and the proxy, a full disk, a product
// directory that cannot be written, a zip library that is no library and a
// customer table damaged by another process. Every run must end on the abort
// page with a clear message, leave no partial file under a final name, and
// leave the product directory as it was (or, where the run had got that far,
// with whole files only).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>

#include "archive/zip_archive.h"
#include "base/paths.h"
#include "installation_road.h"

namespace {

// Every regular file below dir with its size; directories are left out (the
// run creates "Sync/Klant/" before anything can fail, and keeps it).
std::map<std::string, std::uintmax_t> Listing(const std::string& dir) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = entry.file_size();
    return files;
}

// Names of download or write-in-progress files that stayed behind.
std::vector<std::string> LeftoverTemporaries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".download") != std::string::npos || name.find(".tmp") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// A limit on the size of files this process writes (writes beyond it fail
// with EFBIG instead of raising SIGXFSZ); the old limit and signal
// disposition come back when it ends.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    void Set(rlim_t bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

class FaultOnTheRoad : public InstallationRoad {
protected:
    // The abort page with exactly that message, and no partial file anywhere
    // below the product directory.
    void ExpectCleanFailure(const std::string& message) {
        ExpectFailure(message);
        EXPECT_EQ(LeftoverTemporaries(product), std::vector<std::string>{});
    }
};

// ---------------------------------------------------------------------------
// The update server (or the proxy) breaks the reply to the first request, the
// zip library's download: nothing may be left of it.

struct ReplyFault {
    const char* name;
    // The actions of the broken peer, given the package directory.
    std::function<http_test::Actions(const std::string& packages)> peer;
    const char* message;  // empty: the zip library failed to load
    bool throughProxy = false;
};

class BrokenReply : public FaultOnTheRoad, public ::testing::WithParamInterface<ReplyFault> {};

const std::string kAcceptedHead = "HTTP/1.1 202 Accepted\r\nContent-Type: application/octet-stream\r\n";

TEST_P(BrokenReply, EndsOnTheAbortPageAndKeepsNothingOfTheDownload) {
    const auto before = Listing(product);
    http_test::ScriptedServer peer({{"*", GetParam().peer(packages)}});
    if (GetParam().throughProxy) {
        // The update server is never reached: the proxy is asked for it.
        ::setenv("VESTARO_UPDATE_URL", ("http://127.0.0.1:" + std::to_string(http_test::FreePort()) + "/vestaro/").c_str(), 1);
        form.PROXY_USE->SetChecked(true);
        form.PROXY_SERVER->SetText("127.0.0.1");
        form.PROXY_POORT->SetText(std::to_string(peer.Port()));
    } else {
        ::setenv("VESTARO_UPDATE_URL", peer.Url("/vestaro/").c_str(), 1);
    }
    form.DownloadTimeoutMs = 300;  // the stall is noticed at once
    RunWizard();
    std::string message = GetParam().message;
    if (message.empty()) message = "Unzip Error:10650: Failed to load " + product + "ZipLib179.dll";
    ExpectCleanFailure(message);
    EXPECT_EQ(Listing(product), before);
    EXPECT_EQ(peer.Requests().size(), 1u);  // the run stopped at the first failure
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenReply,
    ::testing::Values(
        // A reset after 5000 of 100000 announced bytes.
        ReplyFault{"resetMidBody",
                   [](const std::string&) {
                       return http_test::Actions()
                           .Send(kAcceptedHead + "Content-Length: 100000\r\n\r\n")
                           .Generate(5000)
                           .Reset();
                   },
                   "Socket Error # 10054\r\nConnection reset by peer."},
        // Silence after 5000 of 100000 bytes, longer than the read time-out.
        ReplyFault{"stallMidBody",
                   [](const std::string&) {
                       return http_test::Actions()
                           .Send(kAcceptedHead + "Content-Length: 100000\r\n\r\n")
                           .Generate(5000)
                           .Sleep(5)
                           .Close();
                   },
                   "Read Timeout"},
        // The connection ends 95000 bytes before the announced length.
        ReplyFault{"bodyShorterThanAnnounced",
                   [](const std::string&) {
                       return http_test::Actions()
                           .Send(kAcceptedHead + "Content-Length: 100000\r\n\r\n")
                           .Generate(5000)
                           .Close();
                   },
                   "Connection Closed Gracefully."},
        // The whole library follows a length of 4000: those 4000 bytes are
        // all the client can take as the body, a library cut short that
        // does not load and is not kept.
        ReplyFault{"bodyLongerThanAnnounced",
                   [](const std::string& packages) {
                       return http_test::Actions()
                           .Send(kAcceptedHead + "Content-Length: 4000\r\n\r\n")
                           .SendFile(packages + "ZipLib179.dll")
                           .Close();
                   },
                   ""},
        // The proxy reads the request and closes without a word.
        ReplyFault{"proxyDropsTheConnection", [](const std::string&) { return http_test::Actions().Close(); },
                   "Connection Closed Gracefully.", true},
        // The proxy resets the connection instead of answering.
        ReplyFault{"proxyResetsTheConnection", [](const std::string&) { return http_test::Actions().Reset(); },
                   "Socket Error # 10054\r\nConnection reset by peer.", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The disk fills up.

// While the zip library is downloaded: the file may grow to 64 KiB (enough
// for the customer query's result), the library is far larger.
TEST_F(FaultOnTheRoad, DiskFullWhileTheZipLibraryIsDownloadedKeepsNothingOfIt) {
    StartUpdateServer();
    const auto before = Listing(product);
    FileSizeLimit limit;
    limit.Set(64 * 1024);
    RunWizard();
    ExpectCleanFailure("Stream write error");
    EXPECT_EQ(Listing(product), before);
}

// While the settings file is written: the limit drops to nothing once the
// last package has been unpacked (the archive component's end of batch).
TEST_F(FaultOnTheRoad, DiskFullWhileTheSettingsFileIsWrittenLeavesNoPartOfIt) {
    StartUpdateServer();
    FileSizeLimit limit;
    form.ZipArchive->OnTotalProgress = [&](archive::TZipEvents::Sender, std::int64_t, int percent) {
        form.ZipArchiveTotalProgress(percent);
        if (percent > 100 && base::ExtractFileName(form.ZipArchive->ZipFileName()) == "downloadklantsync.zip")
            limit.Set(0);
    };
    RunWizard();
    ExpectCleanFailure("Disk full");
    const std::string sync = product + "Sync/Klant/";
    // Every package is whole; of the module's own files nothing was written.
    EXPECT_TRUE(Executable(sync + "DownloadViradEvid.exe"));
    EXPECT_FALSE(fs::exists(sync + "downloadklantsync.zip"));
    for (const char* file : {"viradevid.ini", "uploadklantsync.xml", "downloadklantsync.xml"})
        EXPECT_FALSE(fs::exists(sync + file)) << file;
}

// ---------------------------------------------------------------------------
// The product directory cannot be written any more once the location page's
// checks have passed. Permissions do not stop root: there the directory is
// made read-only by a read-only bind mount of itself.
class ReadOnlyDirectory {
public:
    explicit ReadOnlyDirectory(const std::string& dir) : dir_(dir) {
        if (::geteuid() != 0) {
            fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
            made_ = true;
            return;
        }
        if (::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
        mounted_ = true;
        made_ = ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyDirectory() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        else if (made_) fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;
    bool Made() const { return made_; }

private:
    std::string dir_;
    bool mounted_ = false;
    bool made_ = false;
};

TEST_F(FaultOnTheRoad, AProductDirectoryMadeReadOnlyAfterTheLocationPageIsLeftAsItWas) {
    StartUpdateServer();
    const auto before = Listing(product);
    std::unique_ptr<ReadOnlyDirectory> readOnly;
    RunWizard("", [&] {
        readOnly = std::make_unique<ReadOnlyDirectory>(product);
        if (!readOnly->Made()) GTEST_SKIP() << "running as root without the right to mount: a read-only "
                                               "directory cannot be made";
    });
    if (!readOnly->Made()) GTEST_SKIP() << "no read-only directory";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_FALSE(form.InstallCompleted);
    EXPECT_EQ(dialogs.messages[0].message,
              "Cannot create file \"" + product + "ZipLib179.dll.download\". Access is denied");
    EXPECT_EQ(Listing(product), before);
    EXPECT_FALSE(fs::exists(product + "Sync"));
    EXPECT_TRUE(Requests().empty());
}

// ---------------------------------------------------------------------------
// The zip library in the product directory is replaced by something else
// after the location page: the first package cannot be unpacked.
TEST_F(FaultOnTheRoad, AZipLibraryReplacedByANonLibraryFailsTheFirstPackage) {
    fs::copy_file(packages + "ZipLib179.dll", product + "ZipLib179.dll");
    StartUpdateServer();
    const auto before = Listing(product);
    RunWizard("", [&] { root.Write("VESTARO07/ZipLib179.dll", "MZ but no library at all\n"); });
    ExpectCleanFailure("Unzip Error:10650: Failed to load " + product + "ZipLib179.dll");
    // The library stays as it was found; the first package, downloaded whole,
    // waits for a run that can unpack it.
    auto expected = before;
    expected["ZipLib179.dll"] = std::string("MZ but no library at all\n").size();
    expected["inst_upgbg.zip"] = fs::file_size(packages + "inst_upgbg.zip");
    EXPECT_EQ(Listing(product), expected);
    EXPECT_EQ(Contents(product + "inst_upgbg.zip"), Contents(packages + "inst_upgbg.zip"));
}

// ---------------------------------------------------------------------------
// Another process damages a file of the customer table after the location
// page: the query reports the damage and nothing is downloaded.

struct TableDamage {
    const char* name;
    const char* command;  // run in the table's directory
    const char* message;
};

class DamagedCustomerTable : public FaultOnTheRoad, public ::testing::WithParamInterface<TableDamage> {};

TEST_P(DamagedCustomerTable, StopsTheRunBeforeAnyDownload) {
    StartUpdateServer();
    const auto before = Listing(product);
    RunWizard("", [&] { Shell("cd '" + global + "' && " + GetParam().command); });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].message, GetParam().message);
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_FALSE(form.InstallCompleted);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Listing(product), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedCustomerTable,
    ::testing::Values(
        TableDamage{"headerOverwritten",
                    "printf 'garbage written by another program' | dd of=WINKEL.dat conv=notrunc status=none",
                    "TABULA Engine Error # 12036 The table or backup file 'WINKEL' is not valid"},
        TableDamage{"dataFileEmptied", "truncate -s 0 WINKEL.dat",
                    "TABULA Engine Error # 9217 Error reading from the table or backup file 'WINKEL'"},
        TableDamage{"recordsCutShort", "truncate -s -40 WINKEL.dat",
                    "TABULA Engine Error # 8961 Header information corrupt in the table 'WINKEL'"},
        TableDamage{"indexFileCutShort", "truncate -s 100 WINKEL.idx",
                    "TABULA Engine Error # 9217 Error reading from the table or backup file 'WINKEL'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
