#include "http/package_download.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/exception.h"
#include "base/streams.h"
#include "http/net_exceptions.h"
#include "test_peers.h"

namespace {

using http_test::Actions;
using http_test::ScriptedServer;
using http_test::TempDir;

std::string Reply(const std::string& statusLine, const std::string& body) {
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the directory, to see that no temporary file stays behind.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PackageDownload, OnlyA202WithABodyReplacesTheFile) {
    ScriptedServer server({
        {"/ok", Actions().Send(Reply("HTTP/1.1 202 Accepted", "PK-package")).Close()},
        {"/plain", Actions().Send(Reply("HTTP/1.1 200 OK", "an error page")).Close()},
        {"/empty", Actions().Send(Reply("HTTP/1.1 202 Accepted", "")).Close()},
    });
    TempDir dir;
    const std::string target = dir.File("viveduro.zip");
    std::ofstream(target) << "old";

    struct Case { const char* route; int status; bool stored; const char* contents; };
    const Case cases[] = {
        {"/plain", 200, false, "old"},
        {"/empty", 202, false, "old"},
        {"/ok", 202, true, "PK-package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        std::int64_t announced = -1, received = -1;
        http::DownloadOptions options;
        options.OnBegin = [&](std::int64_t size) { announced = size; };
        options.OnProgress = [&](std::int64_t count) { received = count; };
        const http::DownloadResult result = http::DownloadFile(server.Url(c.route), target, options);
        EXPECT_EQ(result.StatusCode, c.status);
        EXPECT_EQ(result.Stored(), c.stored);
        EXPECT_EQ(Contents(target), c.contents);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"viveduro.zip"});
        if (c.stored) {
            EXPECT_EQ(announced, 10);
            EXPECT_EQ(received, 10);
        }
    }
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().find("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)\r\n"),
              std::string::npos);
}

TEST(PackageDownload, ABodyCutShortRaisesAndLeavesNothing) {
    ScriptedServer server({
        {"/cut", Actions().Send("HTTP/1.1 202 Accepted\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'x')).Close()},
    });
    TempDir dir;
    const std::string target = dir.File("ZipLib179.dll");
    EXPECT_EQ(http_test::RaisedMessage<http::ENetConnClosedGracefully>(
                  [&] { http::DownloadFile(server.Url("/cut"), target); }),
              "Connection Closed Gracefully.");
    EXPECT_TRUE(Names(dir).empty());
}

// A caller on a GUI thread hears from the download while the server is
// silent, before the head and in the middle of the body, not only when
// data arrives.
TEST(PackageDownload, TheWaitingEventComesWhileTheServerIsSilent) {
    ScriptedServer server({{"*", Actions()
                                     .Sleep(0.6)
                                     .Send("HTTP/1.1 202 Accepted\r\nContent-Length: 8\r\n\r\nPK-p")
                                     .Sleep(0.6)
                                     .Send("ack.")
                                     .Close()}});
    TempDir dir;
    int beforeBody = 0, duringBody = 0;
    bool bodyStarted = false;
    http::DownloadOptions options;
    options.OnBegin = [&](std::int64_t) { bodyStarted = true; };
    options.OnWaiting = [&] { ++(bodyStarted ? duringBody : beforeBody); };
    const http::DownloadResult result = http::DownloadFile(server.Url("/pkg"), dir.File("pkg.zip"), options);
    EXPECT_TRUE(result.Stored());
    EXPECT_EQ(Contents(dir.File("pkg.zip")), "PK-pack.");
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

TEST(PackageDownload, WritesTheDiskRefusesFailTheDownload) {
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
                http::DownloadFile(server.Url(route), target);
            } catch (const base::EStreamError& e) {
                if (e.Message() != "Stream write error") return 3;
                return Names(dir).empty() ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << route;
    }

    TempDir dir;
    const int code = ExitCodeWithFileSizeLimit(kLimit, [&] {
        base::TFileStream file(dir.File("plain.bin"), base::FileMode::Create);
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

TEST(PackageDownload, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(http::PercentEncode("BE 0123.456.789"), "BE%200123.456.789");
    EXPECT_EQ(http::PercentEncode("a-z_A~Z09"), "a-z_A~Z09");
    EXPECT_EQ(http::PercentEncode("&=?/#%+\xe9"), "%26%3D%3F%2F%23%25%2B%E9");
    EXPECT_EQ(http::PercentEncode(""), "");
}

TEST(PackageDownload, TheStatusCodesThatAreReturnedRatherThanRaised) {
    const auto& codes = http::IgnoredStatusCodes();
    EXPECT_EQ(codes.size(), 69u);
    EXPECT_EQ(codes.front(), 100);
    EXPECT_EQ(codes.back(), 599);
    for (int code : {202, 302, 404, 451, 511}) EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    for (int code : {209, 419, 421, 427, 430, 512, 600}) EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

}  // namespace
