/*
 * Tests how the HTTP client writes requests and reads replies against a ScriptedServer. This
 * covers the exact request bytes, direct and through a proxy, and parsing of status lines and
 * chunk-size lines. It also covers which framing sets a body's end, interim and bodiless replies,
 * keep-alive decisions, and the exception raised for each kind of bad reply. Each case starts its
 * own server and a client prepared by SetUpAsDownload, then calls Retrieve with the list of
 * statuses it accepts. Checks read back the received request bytes, the peer of each request
 * (equal peers mean a reused connection), the body stream and the message of any exception.
 * Elapsed-time checks show that no read waited for data that was never coming.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "../support/wine.h"
#include "base/streams.h"
#include "http/http_client.h"
#include "http/net_exceptions.h"
#include "test_peers.h"

using namespace http;
using http_test::Actions;
using http_test::RaisedMessage;
using http_test::ScriptedServer;

namespace {

// This fixed agent string appears verbatim in every expected request head.
const char* const kWizardAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";
const char* const kDownloadTarget = "/dir/checkupdatefile.php?id=1&key=2&module=m";

// A client set up as the installation run sets up its downloads.
void SetUpAsDownload(TNetHTTP& client, int timeouts = 10000) {
    client.SetReadTimeout(timeouts);
    client.SetConnectTimeout(timeouts);
    client.Request().UserAgent = kWizardAgent;
}

// head holds the status and header lines without the final CRLF; this adds the blank line that
// ends the header block, then the body.
std::string Reply(const std::string& head, const std::string& body = "") { return head + "\r\n\r\n" + body; }

}  // namespace

TEST(Exchange, DownloadRequestBytesDirectWithAndWithoutPortAndThroughAProxy) {
    const std::string address = http_test::PrivateLoopbackAddress();
    const std::string ok = Reply("HTTP/1.1 202 Accepted\r\nContent-Length: 2", "ok");
    // The fixed tail of every expected request head, ending in the blank line.
    const std::string headers = "Accept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: " +
                                std::string(kWizardAgent) + "\r\n\r\n";
    struct Case {
        std::uint16_t port;   // the server's port
        std::string url;      // what the client is asked for
        bool viaProxy;
        std::string request;  // the exact bytes the server receives
    };
    // Port 80 is left out of the Host line and 8080 is kept. Through a proxy the request line
    // carries the whole URL, and the proxy's port is taken from server.Port() after it starts.
    const Case cases[] = {
        {80, "http://" + address + kDownloadTarget, false,
         "GET " + std::string(kDownloadTarget) + " HTTP/1.1\r\nHost: " + address + "\r\n" + headers},
        {8080, "http://" + address + ":8080" + kDownloadTarget, false,
         "GET " + std::string(kDownloadTarget) + " HTTP/1.1\r\nHost: " + address + ":8080\r\n" + headers},
        {0, std::string("http://host") + kDownloadTarget, true,
         "GET http://host" + std::string(kDownloadTarget) + " HTTP/1.1\r\nHost: host\r\n" + headers},
    };
    for (const auto& c : cases) {
        ScriptedServer server({{"*", Actions().Send(ok)}}, address, c.port);
        TNetHTTP client;
        SetUpAsDownload(client);
        if (c.viaProxy) {
            client.ProxyParams.SetProxyServer(address);
            client.ProxyParams.SetProxyPort(server.Port());
        }
        base::TStringStream body;
        // 202 is listed as accepted, so the reply ends the call without an exception.
        client.Retrieve(c.url, &body, {202});
        EXPECT_EQ(client.StatusCode(), 202);
        EXPECT_EQ(body.DataString(), "ok");
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0], c.request) << c.url;
    }
}

TEST(Exchange, QueryIsSentByteForByte) {
    ScriptedServer server({{"*", Actions().Send(Reply("HTTP/1.1 200 OK\r\nContent-Length: 0"))}});
    TNetHTTP client;
    base::TStringStream body;
    // A request line with a blank in its target is malformed to the server, which answers 400.
    client.Retrieve(server.Url("/q?a=b c&d=\xE9%41"), &body, {200, 400});
    ASSERT_EQ(server.Requests().size(), 1u);
    // The first line, up to and including its LF.
    EXPECT_EQ(server.Requests()[0].substr(0, server.Requests()[0].find('\n') + 1),
              "GET /q?a=b c&d=\xE9%41 HTTP/1.1\r\n");
}

TEST(Exchange, StatusCodeParsing) {
    struct Case { const char* line; int code; };
    // The rows show that extra blanks are allowed, the code must come second and be decimal, and a
    // sign is read. A missing or overflowing code gives -1, and the first word is not checked.
    const Case cases[] = {{"HTTP/1.1 202 Accepted", 202}, {"HTTP/1.0 404", 404}, {"", -1},
                          {"HTTP/1.1   200   OK", 200}, {"HTTP/1.1 OK 200", -1}, {"garbage", -1},
                          {"HTTP/1.1 0x1F4 x", -1}, {"HTTP/1.1 99999999999 x", -1}, {"HTTP/1.1 -5", -5},
                          {"ICY 200 OK", 200}};
    for (const auto& c : cases) EXPECT_EQ(ParseStatusCode(c.line), c.code) << c.line;
}

TEST(Exchange, ChunkSizeLines) {
    struct Case { const char* line; std::int64_t size; };
    // Hex digits in either case; anything after ';' or after blanks is ignored; the largest
    // accepted size is 7fffffff.
    const Case cases[] = {{"1a", 26}, {"1A", 26}, {"0", 0}, {"1a;x=y", 26}, {"ff ;ext", 255}, {"5 \t ", 5},
                          {"0;last", 0}, {"7fffffff", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(ParseChunkSize(c.line), c.size) << c.line;
    // Anything else is no chunk-size line, never a last chunk of size 0.
    for (const char* line : {"", " 5", "zz", "5x", "ff extension", ";x", "-5", "0x10"})
        EXPECT_EQ(RaisedMessage<ENetInvalidChunk>([&] { ParseChunkSize(line); }), "Invalid chunked body.")
            << "'" << line << "'";
    // 80000000 is one past the largest accepted size; it and longer values raise a separate
    // exception.
    for (const char* line : {"80000000", "FFFFFFFFFFFFFFFFFFFFFFFF"})
        EXPECT_EQ(RaisedMessage<ENetChunkSizeTooLarge>([&] { ParseChunkSize(line); }), "Chunk size too large.") << line;
}

TEST(Exchange, BodyFramingPrecedence) {
    struct Case {
        const char* name;
        std::string reply;
        bool keepOpen;        // the server keeps the connection open afterwards
        std::string body;     // what reaches the caller's stream
        std::string failure;  // the message raised, if any
    };
    // The rows show that Content-Length wins over chunked, and that no length, a negative one or a
    // non-numeric one reads until close. A length past 64 bits raises at once, while lengths past
    // 32 bits are read until the peer cuts them short.
    const Case cases[] = {
        {"length wins over chunked", Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked", "0123456789abc"), true, "0123456789", ""},
        {"zero length reads nothing", Reply("HTTP/1.1 200 OK\r\nContent-Length: 0"), true, "", ""},
        {"no framing reads until close", Reply("HTTP/1.1 200 OK", "until close"), false, "until close", ""},
        {"chunked", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "5\r\nhello\r\n6 ;ext\r\n world\r\n0\r\n\r\n"), true, "hello world", ""},
        {"Chunked is chunked", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked", "5\r\nhello\r\n0\r\n\r\n"), true, "hello", ""},
        {"extension without blank", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "1a;x=y\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"), true, "abcdefghijklmnopqrstuvwxyz", ""},
        {"leading blank", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", " 5\r\nhello\r\n0\r\n\r\n"), true, "", "Invalid chunked body."},
        {"words after the size", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "5\r\nhello\r\n5 more\r\nworld\r\n0\r\n\r\n"), true, "hello", "Invalid chunked body."},
        {"chunk longer than its size", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "3\r\nhello\r\n0\r\n\r\n"), true, "hel", "Invalid chunked body."},
        {"length beyond 32 bits, cut short", Reply("HTTP/1.1 200 OK\r\nContent-Length: 3000000000", std::string(992, 'b')), false, std::string(992, 'b'), "Connection Closed Gracefully."},
        {"length of 2^32, cut short", Reply("HTTP/1.1 200 OK\r\nContent-Length: 4294967296", "x"), false, "x", "Connection Closed Gracefully."},
        {"length beyond 64 bits", Reply("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999", "abc"), false, "", "Content length too large."},
        {"negative length reads until close", Reply("HTTP/1.1 200 OK\r\nContent-Length: -5", "abc"), false, "abc", ""},
        {"non-numeric length reads until close", Reply("HTTP/1.1 200 OK\r\nContent-Length: ten", "abc"), false, "abc", ""},
        {"overflowing chunk size", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "FFFFFFFFFFFFFFFFFFFF\r\nxx"), true, "", "Chunk size too large."},
        {"body cut short by the peer", Reply("HTTP/1.1 200 OK\r\nContent-Length: 10", "0123"), false, "0123", "Connection Closed Gracefully."},
        {"chunk cut short by the peer", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "a\r\n0123"), false, "0123", "Connection Closed Gracefully."},
    };
    for (const auto& c : cases) {
        Actions actions;
        actions.Send(c.reply);
        // Only rows that read until close let the server close; the others must end by their
        // framing alone.
        if (c.keepOpen) actions.Keep();
        ScriptedServer server({{"/x", actions}});
        TNetHTTP client;
        SetUpAsDownload(client, 3000);
        base::TStringStream body;
        // A read that waited on missing data would take the full 3000 timeout, so under 2000
        // proves each case ended by framing or by the peer.
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        try {
            client.Retrieve(server.Url("/x"), &body, {200});
        } catch (const ENetException& e) {
            // Bytes read before a failure stay in the stream, so partial bodies are still
            // compared.
            failure = e.Message();
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(body.DataString(), c.body) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_LT(ms, 2000) << c.name;
    }
}

TEST(Exchange, ChunkedTrailerIsReadToItsEmptyLine) {
    // The trailer lines must not be left for the next reply on the connection.
    ScriptedServer server({{"/a", Actions().Send(Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked",
                                                       "2\r\nok\r\n0\r\nX-One: 1\r\nX-Two: 2\r\n\r\n")).Keep()},
                           {"/b", Actions().Send(Reply("HTTP/1.1 200 OK\r\nContent-Length: 4", "next"))}});
    TNetHTTP client;
    SetUpAsDownload(client, 3000);
    base::TStringStream first, second;
    // /a is kept open, so /b reuses the connection; a trailer left unread would sit in front of
    // the second reply.
    client.Retrieve(server.Url("/a"), &first, {200});
    client.Retrieve(server.Url("/b"), &second, {200});
    EXPECT_EQ(first.DataString(), "ok");
    // This is the second reply's status line; a leftover trailer line would have been read as it.
    EXPECT_EQ(client.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(second.DataString(), "next");
    const auto peers = server.RequestPeers();
    ASSERT_EQ(peers.size(), 2u);
    // Same peer shows both requests went over one connection.
    EXPECT_EQ(peers[0], peers[1]);
}

TEST(Exchange, InterimAndBodylessReplies) {
    // Builds times header-only replies with the given code, each with the optional extra lines.
    const auto interim = [](int code, int times, const std::string& extra = "") {
        std::string replies;
        for (int i = 0; i < times; ++i)
            replies += "HTTP/1.1 " + std::to_string(code) + " Interim\r\n" + extra + "\r\n";
        return replies;
    };
    std::string cookieFlood;
    // 1000 interim replies, each with its own cookie, well past the interim limit.
    for (int i = 0; i < 1000; ++i) cookieFlood += "HTTP/1.1 100 Continue\r\nSet-Cookie: c" + std::to_string(i) + "=v\r\n\r\n";
    const std::string ok = Reply("HTTP/1.1 202 Accepted\r\nContent-Length: 2", "ok");
    struct Case {
        const char* name;
        std::string replies;
        int status;           // of the reply the call ends with
        std::string body;
        std::string failure;
    };
    // Up to 20 interim replies are skipped; a 21st raises, leaving the status at 100. 204 and 304
    // end without a body whatever their framing headers say.
    const Case cases[] = {
        {"102 Processing", interim(102, 1) + ok, 202, "ok", ""},
        {"103 Early Hints with headers", interim(103, 2, "Link: </s.css>; rel=preload\r\n") + ok, 202, "ok", ""},
        {"20 interim replies", interim(100, 10) + interim(199, 10) + ok, 202, "ok", ""},
        {"21 interim replies", interim(100, 21) + ok, 100, "", "Too many interim responses."},
        {"endless Continue with cookies", cookieFlood, 100, "", "Too many interim responses."},
        {"204 with a length", Reply("HTTP/1.1 204 No Content\r\nContent-Length: 5"), 204, "", ""},
        {"304 with a length", Reply("HTTP/1.1 304 Not Modified\r\nContent-Length: 5"), 304, "", ""},
        {"304 with chunked", Reply("HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked"), 304, "", ""},
    };
    for (const auto& c : cases) {
        // The connection stays open: a body read where there is none would wait.
        ScriptedServer server({{"/x", Actions().Send(c.replies).Keep()}});
        TNetHTTP client;
        SetUpAsDownload(client, 3000);
        base::TStringStream body;
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        try {
            client.Retrieve(server.Url("/x"), &body, {202, 204, 304});
        } catch (const ENetException& e) {
            failure = e.Message();
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(client.StatusCode(), c.status) << c.name;
        EXPECT_EQ(body.DataString(), c.body) << c.name;
        EXPECT_LT(ms, 2000) << c.name;
        if (client.CookieManager()) {
            // Reading stops at the interim limit, so no more than 21 of the flood's cookies reach
            // the store.
            EXPECT_LE(client.CookieManager()->CookieCollection().Count(), 21) << c.name;
        }
    }
}

TEST(Exchange, KeepAliveVerdicts) {
    struct Case {
        TNetHTTPProtocolVersion version;
        const char* header;  // extra header line of the reply, or ""
        bool kept;
    };
    // The rows show that under 1.1 the connection stays open unless Connection or Proxy-Connection
    // says close, in any case and with trailing blanks. Under 1.0 it closes unless either header
    // says keep-alive.
    const Case cases[] = {
        {TNetHTTPProtocolVersion::pv1_1, "", true},
        {TNetHTTPProtocolVersion::pv1_1, "Connection: close", false},
        {TNetHTTPProtocolVersion::pv1_1, "Connection: Close ", false},
        {TNetHTTPProtocolVersion::pv1_1, "Proxy-Connection: close", false},
        {TNetHTTPProtocolVersion::pv1_1, "Connection: keep-alive", true},
        {TNetHTTPProtocolVersion::pv1_0, "", false},
        {TNetHTTPProtocolVersion::pv1_0, "Connection: Keep-Alive", true},
        {TNetHTTPProtocolVersion::pv1_0, "Proxy-Connection: keep-alive", true},
        {TNetHTTPProtocolVersion::pv1_0, "Connection: close", false},
    };
    for (const auto& c : cases) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2";
        if (*c.header) head += std::string("\r\n") + c.header;
        ScriptedServer server({{"*", Actions().Send(Reply(head, "ok")).Keep()}});
        TNetHTTP client;
        SetUpAsDownload(client, 3000);
        client.ProtocolVersion = c.version;
        base::TStringStream body;
        client.Retrieve(server.Url("/a"), &body, {200});
        const std::string label = std::string(c.version == TNetHTTPProtocolVersion::pv1_0 ? "1.0 " : "1.1 ") + c.header;
        // Connected right after the call tells whether the client kept the connection.
        EXPECT_EQ(client.Connected(), c.kept) << label;
        // A second call goes over the same connection only when it was kept.
        client.Retrieve(server.Url("/b"), &body, {200});
        const auto peers = server.RequestPeers();
        ASSERT_EQ(peers.size(), 2u) << label;
        EXPECT_EQ(peers[0] == peers[1], c.kept) << label;
        const std::string first = server.Requests()[0];
        const bool asksKeepAlive = first.find("\r\nConnection: keep-alive\r\n") != std::string::npos;
        // Only a 1.0 request asks for keep-alive in its head.
        EXPECT_EQ(asksKeepAlive, c.version == TNetHTTPProtocolVersion::pv1_0) << label;
        EXPECT_NE(first.find(c.version == TNetHTTPProtocolVersion::pv1_0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n"),
                  std::string::npos);
    }
}

TEST(Exchange, HeaderBlockEndsAtAnEmptyLineEvenIfOnlyCR) {
    // Lines ended by LF alone, the block by a line holding only a CR.
    ScriptedServer server({{"/x", Actions().Send("HTTP/1.1 200 OK\nX-A: 1\n\r\nContent-Length: 3\r\n\r\nabc").Close()}});
    TNetHTTP client;
    SetUpAsDownload(client, 3000);
    base::TStringStream body;
    client.Retrieve(server.Url("/x"), &body, {200});
    // Only X-A: 1 counts as a header line, which shows that lines ended by LF alone are accepted.
    EXPECT_EQ(client.Response().HeaderLines.Lines(), std::vector<std::string>{"X-A: 1"});
    EXPECT_EQ(body.DataString(), "Content-Length: 3\r\n\r\nabc");
}

TEST(Exchange, BadRepliesEndInTheirExceptions) {
    struct Case {
        const char* name;
        Actions actions;
        std::string message;
    };
    std::string endless;
    // 1200 short lines make a header block past its bound while each line stays short.
    for (int i = 0; i < 1200; ++i) endless += "X-Filler-" + std::to_string(i) + ": value\r\n";
    const Case cases[] = {
        {"garbage status line", Actions().Send("garbage\r\n\r\n").Close(), "garbage"},
        {"status line of 16 KiB", Actions().Send(std::string(20000, 'H')).Sleep(3), "Max line length exceeded."},
        {"header line of 16 KiB", Actions().Send("HTTP/1.1 200 OK\r\nX: " + std::string(17000, 'v') + "\r\n\r\n"),
         "Max line length exceeded."},
        {"endless header block", Actions().Send("HTTP/1.1 200 OK\r\n" + endless).Sleep(3), "Response header block too large."},
        {"close inside the header block", Actions().Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n").Close(),
         "Connection Closed Gracefully."},
        {"close before the status line", Actions().Close(), "Connection Closed Gracefully."},
        {"silence", Actions().Send("HTTP/1.1 200").Sleep(3), "Read Timeout"},
        {"reset", Actions().Send("HTTP/1.1 200 OK\r\n").Sleep(0.2).Reset(), "Socket Error # 10054\r\nConnection reset by peer."},
    };
    bool resetLeftOut = false;
    for (const auto& c : cases) {
        // This row is left out while wine::Running() is true and reported by the skip at the end,
        // so the other rows still run.
        if (std::string(c.name) == "reset" && wine::Running()) {
            resetLeftOut = true;
            continue;
        }
        ScriptedServer server({{"/x", c.actions}});
        TNetHTTP client;
        // A short read timeout lets the silence row end while the server still sleeps.
        SetUpAsDownload(client, 800);
        base::TStringStream body;
        EXPECT_EQ(RaisedMessage<base::Exception>([&] { client.Retrieve(server.Url("/x"), &body, {200}); }), c.message)
            << c.name;
        EXPECT_EQ(body.DataString(), "") << c.name;
        // After any failure no body bytes are delivered and the connection is dropped.
        EXPECT_FALSE(client.Connected()) << c.name;
    }
    if (resetLeftOut) SKIP_WHERE_WINE_DIFFERS("its recv reports a connection reset by the peer as a graceful close");
}

TEST(Exchange, HeaderLinesWithoutColonAreKeptButNameNothing) {
    ScriptedServer server({{"/x", Actions().Send(Reply("HTTP/1.1 200 OK\r\nno colon\r\nContent-Length: 2", "ok"))}});
    TNetHTTP client;
    SetUpAsDownload(client, 3000);
    base::TStringStream body;
    client.Retrieve(server.Url("/x"), &body, {200});
    EXPECT_EQ(body.DataString(), "ok");
    // The colonless line is kept as the first header line but yields an empty name; Content-Length
    // after it still frames the body.
    EXPECT_EQ(client.Response().HeaderLines.Names(0), "");
}
