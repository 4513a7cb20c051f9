#include "http/package_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
