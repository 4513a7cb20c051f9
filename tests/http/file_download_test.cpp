#include "http/file_download.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/exception.h"
#include "base/streams.h"
#include "platform/file_stream.h"
#include "http/http_client.h"
#include "http/net_exceptions.h"
#include "test_peers.h"

namespace {

using http_test::Actions;
using http_test::FileContents;
using http_test::ReplyWithBody;
using http_test::ScriptedServer;
using http_test::TempDir;

void WithTimeouts(http::TNetHTTP& client) {
    client.SetReadTimeout(3000);
    client.SetConnectTimeout(3000);
}

// What a package download keeps: status 202 with a body.
bool KeepPackage(int statusCode, std::int64_t size) { return statusCode == 202 && size > 0; }

// Downloads with a fresh client, by default as a package download does.
http::FileDownload Download(const std::string& url, const std::string& target,
                            const std::vector<std::int16_t>& acceptedCodes = {202},
                            const http::KeepDownload& keep = KeepPackage) {
    http::TNetHTTP client;
    WithTimeouts(client);
    return http::DownloadToFile(client, url, target, acceptedCodes, keep);
}

TEST(FileDownload, OnlyAKeptReplyReplacesTheFile) {
    ScriptedServer server({
        {"/ok", Actions().Send(ReplyWithBody("HTTP/1.1 200 OK", "new body")).Close()},
        {"/missing", Actions().Send(ReplyWithBody("HTTP/1.1 404 Not Found", "an error page")).Close()},
        {"/refused", Actions().Send(ReplyWithBody("HTTP/1.1 500 Internal Server Error", "broken")).Close()},
    });
    TempDir dir;
    const std::string target = dir.File("viveduro.zip");
    std::ofstream(target) << "old";
    const http::KeepDownload keepOk = [](int statusCode, std::int64_t) { return statusCode == 200; };

    struct Case { const char* route; bool raises; bool kept; const char* contents; };
    const Case cases[] = {
        {"/missing", false, false, "old"},
        {"/refused", true, false, "old"},
        {"/ok", false, true, "new body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const auto download = [&] { return Download(server.Url(c.route), target, {200, 404}, keepOk); };
        if (c.raises) EXPECT_THROW(download(), http::ENetHTTPProtocolException);
        else EXPECT_EQ(download().Kept, c.kept);
        EXPECT_EQ(FileContents(target), c.contents);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"viveduro.zip"});
    }
}

TEST(FileDownload, ABodyCutShortRaisesAndLeavesNothing) {
    ScriptedServer server({
        {"/cut", Actions().Send("HTTP/1.1 202 Accepted\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'x')).Close()},
    });
    TempDir dir;
    const std::string target = dir.File("ZipLib179.dll");
    EXPECT_EQ(http_test::RaisedMessage<http::ENetConnClosedGracefully>(
                  [&] { Download(server.Url("/cut"), target); }),
              "Connection Closed Gracefully.");
    EXPECT_TRUE(dir.Names().empty());
}

// A caller on a GUI thread hears from the download while the server is
// silent, before the head and in the middle of the body, not only when
// data arrives.
TEST(FileDownload, TheWaitingEventComesWhileTheServerIsSilent) {
    ScriptedServer server({{"*", Actions()
                                     .Sleep(0.6)
                                     .Send("HTTP/1.1 202 Accepted\r\nContent-Length: 8\r\n\r\nPK-p")
                                     .Sleep(0.6)
                                     .Send("ack.")
                                     .Close()}});
    TempDir dir;
    int beforeBody = 0, duringBody = 0;
    bool bodyStarted = false;
    http::TNetHTTP client;
    WithTimeouts(client);
    client.OnWorkBegin = [&](http::TNetComponent*, http::TWorkMode mode, std::int64_t) {
        if (mode == http::TWorkMode::wmRead) bodyStarted = true;
    };
    client.OnWaiting = [&](http::TNetComponent*) { ++(bodyStarted ? duringBody : beforeBody); };
    const http::FileDownload result =
        http::DownloadToFile(client, server.Url("/pkg"), dir.File("pkg.zip"), {202}, KeepPackage);
    EXPECT_TRUE(result.Kept);
    EXPECT_EQ(FileContents(dir.File("pkg.zip")), "PK-pack.");
    // Each silence of 0.6 s gives several events (every 50 ms when unloaded).
    EXPECT_GE(beforeBody, 3);
    EXPECT_GE(duringBody, 3);
}

// Runs action in a child process whose files may not grow beyond limit
// bytes (a full disk, as a write sees it) and gives its exit code.
int ExitCodeWithFileSizeLimit(rlim_t limit, const std::function<int()>& action) {
    const pid_t child = fork();
    if (child == 0) {
        // Without this, the write beyond the limit would kill the child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        int code = 100;
        if (setrlimit(RLIMIT_FSIZE, &fileSize) == 0) {
            try {
                code = action();
            } catch (...) {
                code = 101;
            }
        }
        _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(FileDownload, WritesTheDiskRefusesFailTheDownload) {
    constexpr rlim_t kLimit = 128 * 1024;
    // Whole multiples of the stream's 64 KiB buffer fit; the last, partial
    // buffer is refused only when the file is closed.
    const std::int64_t bodySize = kLimit + 1000;
    ScriptedServer server({
        {"/unsized", Actions().Send("HTTP/1.1 202 Accepted\r\n\r\n").Generate(bodySize).Close()},
        {"/sized", Actions().Send("HTTP/1.1 202 Accepted\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n")
                       .Generate(bodySize).Close()},
    });
    // Exit codes: 0 the write error was raised and nothing stayed behind;
    // 1 no error; 2 a file stayed behind.
    for (const char* route : {"/unsized", "/sized"}) {
        TempDir dir;
        const std::string target = dir.File("viveduro.zip");
        const int code = ExitCodeWithFileSizeLimit(kLimit, [&] {
            try {
                Download(server.Url(route), target);
            } catch (const base::EStreamError& e) {
                if (e.Message() != "Stream write error") return 3;
                return dir.Names().empty() ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << route;
    }

    TempDir dir;
    const int code = ExitCodeWithFileSizeLimit(kLimit, [&] {
        platform::TFileStream file(dir.File("plain.bin"), platform::FileMode::Create);
        try {
            // Up to the limit, then a last piece that only the close writes out.
            for (int i = 0; i < 4; ++i) file.WriteString(std::string(32 * 1024, 'p'));
            file.WriteString(std::string(1000, 'q'));
            file.Close();
        } catch (const base::EStreamError& e) {
            return e.Message() == "Stream write error" ? 0 : 3;
        }
        return 1;
    });
    EXPECT_EQ(code, 0) << "file stream";
}

}  // namespace
