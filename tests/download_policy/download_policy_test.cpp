/*
 * Runs the download policy against a scripted local HTTP server. DownloadFile replaces the target
 * only when the reply is a 202 with a non-empty body; otherwise it leaves the old file in place
 * and only reports the status. The size callbacks and the request headers are checked as well, and
 * a second test pins the fixed list of status codes that are returned rather than raised.
 */
#include "download_policy/download_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../http/test_peers.h"

namespace {

using http_test::Actions;
using http_test::FileContents;
using http_test::ReplyWithBody;
using http_test::ScriptedServer;
using http_test::TempDir;

TEST(DownloadPolicy, OnlyA202WithABodyReplacesTheFile) {
    ScriptedServer server({
        {"/ok", Actions().Send(ReplyWithBody("HTTP/1.1 202 Accepted", "PK-package")).Close()},
        {"/plain", Actions().Send(ReplyWithBody("HTTP/1.1 200 OK", "an error page")).Close()},
        {"/empty", Actions().Send(ReplyWithBody("HTTP/1.1 202 Accepted", "")).Close()},
    });
    TempDir dir;
    const std::string target = dir.File("viveduro.zip");
    // Seeding the target with "old" makes a refused download visible as an untouched file.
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
        download_policy::DownloadOptions options;
        options.OnBegin = [&](std::int64_t size) { announced = size; };
        options.OnProgress = [&](std::int64_t count) { received = count; };
        const download_policy::DownloadResult result = download_policy::DownloadFile(server.Url(c.route), target, options);
        EXPECT_EQ(result.StatusCode, c.status);
        EXPECT_EQ(result.Stored(), c.stored);
        EXPECT_EQ(FileContents(target), c.contents);
        // Whatever the outcome, no temporary or partial file remains beside the target.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"viveduro.zip"});
        if (c.stored) {
            // The stored body is 10 bytes long, so the announced size and the last progress count
            // must both be 10.
            EXPECT_EQ(announced, 10);
            EXPECT_EQ(received, 10);
        }
    }
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // The exact User-Agent line, with its CRLF ending, must appear in the last request the server
    // saw.
    EXPECT_NE(requests.back().find("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)\r\n"),
              std::string::npos);
}

TEST(DownloadPolicy, TheStatusCodesThatAreReturnedRatherThanRaised) {
    const auto& codes = download_policy::IgnoredStatusCodes();
    // The list holds 69 codes between 100 and 599. Members such as 209, 419 and 421 are absent,
    // which shows it is a fixed list and not a numeric range.
    EXPECT_EQ(codes.size(), 69u);
    EXPECT_EQ(codes.front(), 100);
    EXPECT_EQ(codes.back(), 599);
    for (int code : {202, 302, 404, 451, 511}) EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    for (int code : {209, 419, 421, 427, 430, 512, 600}) EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

}  // namespace
