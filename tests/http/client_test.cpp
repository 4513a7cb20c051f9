#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "base/streams.h"
#include "platform/file_stream.h"
#include "http/http_client.h"
#include "http/net_exceptions.h"
#include "test_peers.h"

using namespace http;
using http_test::Actions;
using http_test::RaisedMessage;
using http_test::ScriptedServer;

namespace {

std::string Reply(const std::string& head, const std::string& body = "") { return head + "\r\n\r\n" + body; }

std::string Ok(const std::string& body) {
    return Reply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()), body);
}

std::string Redirect(int code, const std::string& location, const std::string& body = "moved") {
    return Reply("HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location +
                     "\r\nContent-Length: " + std::to_string(body.size()),
                 body);
}

// The request targets the server received, in order.
std::vector<std::string> Targets(const ScriptedServer& server) {
    std::vector<std::string> targets;
    for (const auto& head : server.Requests()) {
        const auto first = head.find(' ');
        targets.push_back(head.substr(first + 1, head.find(' ', first + 1) - first - 1));
    }
    return targets;
}

void WithTimeouts(TNetHTTP& client) {
    client.SetReadTimeout(3000);
    client.SetConnectTimeout(3000);
}

// The resident memory of this process in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

}  // namespace

TEST(Client, InitialValues) {
    TNetHTTP client;
    EXPECT_EQ(client.AuthRetries, 0);
    EXPECT_EQ(client.MaxAuthRetries, 3);
    EXPECT_TRUE(client.AllowCookies);
    EXPECT_FALSE(client.HandleRedirects);
    EXPECT_EQ(client.ProtocolVersion, TNetHTTPProtocolVersion::pv1_1);
    EXPECT_EQ(client.RedirectMaximum, 15);
    EXPECT_TRUE(client.HTTPOptions.Contains(TNetHTTPOption::hoForceEncodeParams));
    EXPECT_FALSE(client.HTTPOptions.Contains(TNetHTTPOption::hoInProcessAuth));
    EXPECT_EQ(client.Request().Accept, "text/html, */*");
    EXPECT_EQ(client.Request().UserAgent, "Mozilla/3.0 (compatible; Net Library)");
    EXPECT_EQ(client.ConnectTimeout(), 0);
    EXPECT_EQ(client.ReadTimeout(), 0);
    EXPECT_EQ(client.StatusCode(), -1);
}

TEST(Client, RedirectsWithoutFollowing) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<std::int16_t> accepted;
        std::string failure;
        int status;
    };
    const Case cases[] = {
        {"302 accepted", Redirect(302, "/elsewhere"), {302}, "", 302},
        {"302 refused", Redirect(302, "/elsewhere"), {}, "HTTP/1.1 302 Moved", 302},
        {"200 with Location", Reply("HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 4", "body"), {200}, "", 200},
        {"202 with Location", Reply("HTTP/1.1 202 Accepted\r\nLocation: /x\r\nContent-Length: 4", "body"), {202}, "", 202},
        {"304 is no redirect", Reply("HTTP/1.1 304 Not Modified\r\nContent-Length: 0"), {}, "HTTP/1.1 304 Not Modified", 304},
    };
    for (const auto& c : cases) {
        ScriptedServer server({{"/a", Actions().Send(c.reply)}});
        TNetHTTP client;
        WithTimeouts(client);
        base::TStringStream body;
        std::string failure;
        try {
            client.Retrieve(server.Url("/a"), &body, c.accepted);
        } catch (const ENetHTTPProtocolException& e) {
            failure = e.Message();
            EXPECT_EQ(e.StatusCode, c.status) << c.name;
            EXPECT_EQ(e.BodyText, c.status == 304 ? "" : "moved") << c.name;
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(client.StatusCode(), c.status) << c.name;
        EXPECT_EQ(body.DataString(), "") << c.name;
        EXPECT_EQ(server.Requests().size(), 1u) << c.name;
    }
}

TEST(Client, FollowsRelativeRedirectsByThePathMerge) {
    ScriptedServer server({{"/dir/a", Actions().Send(Redirect(302, "next.php")).Keep()},
                           {"/dir/next.php", Actions().Send(Redirect(301, "../x/y?q=1")).Keep()},
                           {"/x/y?q=1", Actions().Send(Ok("done"))}});
    TNetHTTP client;
    WithTimeouts(client);
    client.HandleRedirects = true;
    base::TStringStream body;
    client.Retrieve(server.Url("/dir/a"), &body, {});
    EXPECT_EQ(body.DataString(), "done");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/dir/a", "/dir/next.php", "/x/y?q=1"}));
    // Host and port stay: every pass went to the same server over one connection.
    const auto peers = server.RequestPeers();
    EXPECT_EQ(peers[0], peers[2]);
}

TEST(Client, RedirectMaximumBoundsTheChain) {
    ScriptedServer server({{"*", Actions().Send(Redirect(302, "/loop")).Keep()}});
    TNetHTTP client;
    WithTimeouts(client);
    client.HandleRedirects = true;
    base::TStringStream body;
    EXPECT_EQ(RaisedMessage<ENetHTTPProtocolException>([&] { client.Retrieve(server.Url("/start"), &body, {}); }),
              "HTTP/1.1 302 Moved");
    // The first pass counts 1; passes are followed while the count is below 15.
    EXPECT_EQ(server.Requests().size(), 15u);

    client.RedirectMaximum = 3;
    ScriptedServer second({{"*", Actions().Send(Redirect(302, "/loop")).Keep()}});
    // A lower maximum stops the chain sooner.
    TNetHTTP fresh;
    WithTimeouts(fresh);
    fresh.HandleRedirects = true;
    fresh.RedirectMaximum = 3;
    fresh.Retrieve(second.Url("/start"), &body, {302});
    EXPECT_EQ(second.Requests().size(), 3u);
    EXPECT_EQ(fresh.StatusCode(), 302);
}

TEST(Client, EveryRequestMayFollowTheFullChain) {
    // The passes are counted per request: one that failed inside a chain, at
    // the maximum or broken off, leaves nothing for the next to count on.
    ScriptedServer server({{"/broken/a", Actions().Send(Redirect(302, "/broken/b")).Keep()},
                           {"/broken/b", Actions().Close()},
                           {"/loop", Actions().Send(Redirect(302, "/loop")).Keep()},
                           {"/1", Actions().Send(Redirect(302, "/2")).Keep()},
                           {"/2", Actions().Send(Redirect(302, "/3")).Keep()},
                           {"/3", Actions().Send(Ok("arrived")).Keep()}});
    TNetHTTP client;
    WithTimeouts(client);
    client.HandleRedirects = true;
    client.RedirectMaximum = 3;
    base::TStringStream body;
    EXPECT_THROW(client.Retrieve(server.Url("/loop"), &body, {}), ENetHTTPProtocolException);
    EXPECT_THROW(client.Retrieve(server.Url("/broken/a"), &body, {}), ENetConnClosedGracefully);
    for (int round = 0; round < 2; ++round) {
        body.SetSize(0);
        client.Retrieve(server.Url("/1"), &body, {});
        EXPECT_EQ(client.StatusCode(), 200) << round;
        EXPECT_EQ(body.DataString(), "arrived") << round;
    }
}

TEST(Client, RedirectHookDecides) {
    ScriptedServer server({{"/a", Actions().Send(Redirect(307, "/b")).Keep()},
                           {"/c", Actions().Send(Ok("hooked"))}});
    {
        // The hook may redirect elsewhere; its change to the count is not taken over.
        TNetHTTP client;
        WithTimeouts(client);
        client.HandleRedirects = true;
        int seenCount = -1;
        client.OnRedirect = [&](TNetComponent*, std::string& dest, int& numRedirect, bool& handled, TNetHTTPMethod&) {
            EXPECT_EQ(dest, "/b");
            EXPECT_TRUE(handled);
            seenCount = numRedirect;
            numRedirect = 100;
            dest = "/c";
        };
        base::TStringStream body;
        client.Retrieve(server.Url("/a"), &body, {});
        EXPECT_EQ(seenCount, 1);
        EXPECT_EQ(body.DataString(), "hooked");
    }
    {
        // Handled without HandleRedirects: the call ends, the Location is the hook's.
        TNetHTTP client;
        WithTimeouts(client);
        client.OnRedirect = [](TNetComponent*, std::string& dest, int&, bool& handled, TNetHTTPMethod&) {
            handled = true;
            dest = "/changed";
        };
        base::TStringStream body;
        client.Retrieve(server.Url("/a"), &body, {});
        EXPECT_EQ(client.StatusCode(), 307);
        EXPECT_EQ(client.Response().Location, "/changed");
        EXPECT_EQ(body.DataString(), "");
    }
}

TEST(Client, RedirectToAnotherServerSwitchesTheConnection) {
    ScriptedServer target({{"/file", Actions().Send(Ok("from the second server"))}});
    ScriptedServer first({{"/a", Actions().Send(Redirect(303, target.Url("/file"))).Keep()}});
    TNetHTTP client;
    WithTimeouts(client);
    client.HandleRedirects = true;
    base::TStringStream body;
    client.Retrieve(first.Url("/a"), &body, {});
    EXPECT_EQ(body.DataString(), "from the second server");
    EXPECT_EQ(target.Requests().size(), 1u);
    EXPECT_NE(target.Requests()[0].find("Host: 127.0.0.1:" + std::to_string(target.Port()) + "\r\n"), std::string::npos);
}

TEST(Client, FailedRedirectBodyClosesTheConnection) {
    // The rest of a body that could not be read must not become the status
    // line of the next reply.
    ScriptedServer server(
        {{"/a", Actions()
                    .Send(Reply("HTTP/1.1 302 Found\r\nLocation: /next\r\nTransfer-Encoding: chunked",
                                "zz\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil"))
                    .Keep()},
         {"/next", Actions().Send(Ok("good"))}});
    TNetHTTP client;
    WithTimeouts(client);
    client.HandleRedirects = true;
    base::TStringStream body;
    client.Retrieve(server.Url("/a"), &body, {200});
    EXPECT_EQ(body.DataString(), "good");
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/a", "/next"}));
    const auto peers = server.RequestPeers();
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_NE(peers[0], peers[1]);
}

TEST(Client, UrlsWithLineBreaksAreRefusedAndFragmentsNeverSent) {
    ScriptedServer server({{"/a?x=1", Actions().Send(Ok("a")).Keep()},
                           {"/dir/b", Actions().Send(Redirect(302, "next.php#part")).Keep()},
                           {"/dir/next.php", Actions().Send(Redirect(302, "/c\rX-Injected: 1")).Keep()},
                           {"*", Actions().Send(Ok("other"))}});
    TNetHTTP client;
    WithTimeouts(client);
    client.HandleRedirects = true;
    base::TStringStream body;
    for (const std::string& url : {std::string("/a\r\nX-Injected: 1"), std::string("/a\nX-Injected: 1"),
                                  std::string("/a\0b", 4), std::string("/a?x=1\r\n\r\nGET /smuggled HTTP/1.1")}) {
        EXPECT_EQ(RaisedMessage<ENetURIException>([&] { client.Retrieve(server.Url(url), &body, {200}); }),
                  "URL contains a line break or NUL character.");
    }
    EXPECT_TRUE(server.Requests().empty());

    client.Retrieve(server.Url("/a?x=1#frag"), &body, {200});
    // From a Location: the fragment stays behind, and a CR in it stops the
    // call before the next request goes out.
    EXPECT_EQ(RaisedMessage<ENetURIException>([&] { client.Retrieve(server.Url("/dir/b#x/y"), &body, {200}); }),
              "URL contains a line break or NUL character.");
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/a?x=1", "/dir/b", "/dir/next.php"}));
    for (const auto& head : server.Requests()) EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
}

TEST(Client, IPv6LiteralsConnectOverIPv6) {
    // Directly: the bracketed literal picks IPv6; a relative redirect stays there.
    ScriptedServer v6({{"/dir/a", Actions().Send(Redirect(302, "b")).Keep()}, {"/dir/b", Actions().Send(Ok("six"))}},
                      "::1");
    TNetHTTP client;
    WithTimeouts(client);
    client.HandleRedirects = true;
    base::TStringStream body;
    client.Retrieve(v6.Url("/dir/a"), &body, {200});
    EXPECT_EQ(body.DataString(), "six");
    ASSERT_EQ(v6.Requests().size(), 2u);
    const std::string hostLine = "\r\nHost: [::1]:" + std::to_string(v6.Port()) + "\r\n";
    EXPECT_NE(v6.Requests()[1].find(hostLine), std::string::npos) << v6.Requests()[1];

    // A bracketed IPv4 text is no IPv6 address.
    ScriptedServer v4({{"*", Actions().Send(Ok("four"))}});
    TNetHTTP plain;
    WithTimeouts(plain);
    base::TStringStream fourBody;
    plain.Retrieve("http://[127.0.0.1]:" + std::to_string(v4.Port()) + "/x", &fourBody, {200});
    EXPECT_EQ(fourBody.DataString(), "four");

    // Through an IPv4 proxy the proxy's address decides the socket.
    ScriptedServer proxy({{"*", Actions().Send(Ok("proxied"))}});
    TNetHTTP viaProxy;
    WithTimeouts(viaProxy);
    viaProxy.ProxyParams.SetProxyServer("127.0.0.1");
    viaProxy.ProxyParams.SetProxyPort(proxy.Port());
    base::TStringStream proxiedBody;
    viaProxy.Retrieve("http://[::1]:8080/x", &proxiedBody, {200});
    EXPECT_EQ(proxiedBody.DataString(), "proxied");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].substr(0, proxy.Requests()[0].find("\r\n\r\n")),
              "GET http://[::1]:8080/x HTTP/1.1\r\nHost: [::1]:8080\r\nAccept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 (compatible; Net Library)");
}

TEST(Client, InterimContinueAndNoContent) {
    {
        ScriptedServer server({{"/a", Actions().Send("HTTP/1.1 100 Continue\r\n\r\n" + Ok("after continue"))}});
        TNetHTTP client;
        WithTimeouts(client);
        base::TStringStream body;
        client.Retrieve(server.Url("/a"), &body, {});
        EXPECT_EQ(client.StatusCode(), 200);
        EXPECT_EQ(body.DataString(), "after continue");
    }
    {
        // A 204 reads no body, announced or not: the call returns at once
        // although the server sends none and keeps the connection open.
        ScriptedServer server({{"/a", Actions().Send(Reply("HTTP/1.1 204 No Content\r\nContent-Length: 5")).Keep()}});
        TNetHTTP client;
        WithTimeouts(client);
        base::TStringStream body;
        const auto start = std::chrono::steady_clock::now();
        client.Retrieve(server.Url("/a"), &body, {});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        EXPECT_EQ(client.StatusCode(), 204);
        EXPECT_EQ(body.DataString(), "");
    }
}

TEST(Client, RefusedStatusCarriesABoundedBodyAndKeepsTheConnection) {
    const std::string big(200000, 'e');
    ScriptedServer server({{"/missing", Actions().Send(Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 200000", big)).Keep()},
                           {"/auth", Actions().Send(Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 4", "deny")).Keep()},
                           {"/ok", Actions().Send(Ok("fine"))}});
    TNetHTTP client;
    WithTimeouts(client);
    base::TStringStream body;
    try {
        client.Retrieve(server.Url("/missing"), &body, {200});
        ADD_FAILURE() << "nothing raised";
    } catch (const ENetHTTPProtocolException& e) {
        EXPECT_EQ(e.Message(), "HTTP/1.1 404 Not Found");
        EXPECT_EQ(e.StatusCode, 404);
        EXPECT_EQ(e.BodyText, big.substr(0, 65536));
    }
    EXPECT_EQ(body.DataString(), "");
    EXPECT_TRUE(client.Connected());
    // A 401 without credentials is not retried: it goes to the accepted-codes check.
    client.Retrieve(server.Url("/auth"), &body, {401});
    EXPECT_EQ(client.StatusCode(), 401);
    EXPECT_EQ(body.DataString(), "");
    client.Retrieve(server.Url("/ok"), &body, {200});
    EXPECT_EQ(body.DataString(), "fine");
    const auto peers = server.RequestPeers();
    ASSERT_EQ(peers.size(), 3u);
    EXPECT_EQ(peers[0], peers[2]);
}

TEST(Client, TargetResolutionFailuresAndRelativeCalls) {
    {
        TNetHTTP client;
        EXPECT_EQ(RaisedMessage<ENetUnknownProtocol>([&] { client.Retrieve("ftp://host/x", nullptr, {}); }), "");
        EXPECT_EQ(RaisedMessage<ENetUnknownProtocol>([&] { client.Retrieve("relative.htm", nullptr, {}); }), "");
        EXPECT_EQ(RaisedMessage<ENetIOHandlerPropInvalid>([&] { client.Retrieve("https://host/x", nullptr, {}); }),
                  "IOHandler value is not valid");
        EXPECT_EQ(RaisedMessage<ENetSocketError>([&] { client.Retrieve("http://[::1]:1/x", nullptr, {}); }),
                  "Socket Error # 10061\r\nConnection refused.");
    }
    ScriptedServer server({{"/dir/one", Actions().Send(Ok("1")).Keep()}, {"/dir/two?x", Actions().Send(Ok("2"))}});
    TNetHTTP client;
    WithTimeouts(client);
    base::TStringStream body;
    client.Retrieve(server.Url("/dir/one"), &body, {});
    // A relative URL builds on the host, port and path of the previous call.
    client.Retrieve("two?x", &body, {});
    EXPECT_EQ(body.DataString(), "12");
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/dir/one", "/dir/two?x"}));
}

TEST(Client, WorkEventsPerBodyAndPerChunk) {
    const std::string body(100000, 'w');
    ScriptedServer server({{"/len", Actions().Send(Ok(body))},
                           {"/chunks", Actions().Send(Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked",
                                                            "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"))}});
    struct Event { char kind; std::int64_t value; };
    for (const char* target : {"/len", "/chunks"}) {
        // Declared before the client, whose destruction still raises events.
        std::vector<Event> events;
        std::vector<std::string> statuses;
        TNetHTTP client;
        WithTimeouts(client);
        client.OnWorkBegin = [&](TNetComponent* s, TWorkMode m, std::int64_t max) {
            EXPECT_EQ(s, &client);
            EXPECT_EQ(m, TWorkMode::wmRead);
            events.push_back({'B', max});
        };
        client.OnWork = [&](TNetComponent*, TWorkMode, std::int64_t count) { events.push_back({'W', count}); };
        client.OnWorkEnd = [&](TNetComponent*, TWorkMode) { events.push_back({'E', 0}); };
        client.OnStatus = [&](TNetComponent*, TNetStatus, const std::string& text) { statuses.push_back(text); };
        base::TStringStream received;
        client.Retrieve(server.Url(target), &received, {});
        if (std::string(target) == "/len") {
            ASSERT_GE(events.size(), 3u);
            EXPECT_EQ(events.front().kind, 'B');
            EXPECT_EQ(events.front().value, 100000);
            EXPECT_EQ(events[events.size() - 2].kind, 'W');
            EXPECT_EQ(events[events.size() - 2].value, 100000);
            EXPECT_EQ(events.back().kind, 'E');
            for (std::size_t i = 2; i + 1 < events.size(); ++i) {
                EXPECT_GT(events[i].value, events[i - 1].value);
                EXPECT_LE(events[i].value - events[i - 1].value, 32768);
            }
        } else {
            EXPECT_EQ(received.DataString(), "abcde");
            std::string shape;
            for (const auto& e : events) shape += e.kind + std::to_string(e.value) + " ";
            EXPECT_EQ(shape, "B3 W3 E0 B2 W2 E0 ");
            EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Chunk Started"), statuses.end());
        }
    }
}

TEST(Client, DownloadThroughTinyproxyArrivesByteForByte) {
    http_test::TempDir dir;
    const std::string source = dir.File("package.zip");
    std::string content;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) content += static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3);
    std::ofstream(source, std::ios::binary) << content;
    ScriptedServer server({{"/vestaro/checkupdatefile.php?id=1&key=2&module=m",
                            Actions().Send("HTTP/1.1 202 Accepted\r\nContent-Length: " + std::to_string(content.size()) +
                                           "\r\n\r\n").SendFile(source)}});
    http_test::Tinyproxy proxy;
    TNetHTTP client;
    WithTimeouts(client);
    client.ProxyParams.SetProxyServer("127.0.0.1");
    client.ProxyParams.SetProxyPort(proxy.Port());
    const std::string target = dir.File("download.zip");
    {
        platform::TFileStream file(target, platform::FileMode::Create);
        client.Retrieve(server.Url("/vestaro/checkupdatefile.php?id=1&key=2&module=m"), &file, {202});
    }
    EXPECT_EQ(client.StatusCode(), 202);
    base::TMemoryStream downloaded;
    platform::LoadFromFile(downloaded, target);
    ASSERT_EQ(downloaded.Size(), static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(downloaded.Memory()), content.size()), content);
    // The proxy forwarded the request to the server named in the absolute URL.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Targets(server)[0], "/vestaro/checkupdatefile.php?id=1&key=2&module=m");
}

TEST(Client, GigabyteDownloadToAFileKeepsMemoryFlat) {
    constexpr std::int64_t kSize = 1024LL * 1024 * 1024;
    ScriptedServer server({{"/big", Actions().Send("HTTP/1.1 202 Accepted\r\nContent-Length: " + std::to_string(kSize) +
                                                   "\r\n\r\n").Generate(kSize)}});
    http_test::TempDir dir;
    const std::string target = dir.File("big.bin");
    TNetHTTP client;
    WithTimeouts(client);
    const long before = ResidentKiB();
    long peak = before;
    std::int64_t nextSample = 0;
    client.OnWork = [&](TNetComponent*, TWorkMode, std::int64_t count) {
        if (count < nextSample) return;
        nextSample = count + 32 * 1024 * 1024;
        peak = std::max(peak, ResidentKiB());
    };
    {
        platform::TFileStream file(target, platform::FileMode::Create);
        client.Retrieve(server.Url("/big"), &file, {202});
    }
    EXPECT_EQ(std::filesystem::file_size(target), static_cast<std::uintmax_t>(kSize));
    // The body streams through: memory grows by far less than the body.
    EXPECT_LT(peak - before, 16 * 1024) << "resident before " << before << " KiB, peak " << peak << " KiB";
    std::ifstream check(target, std::ios::binary);
    check.seekg(kSize - 1);
    EXPECT_EQ(check.get(), static_cast<int>((kSize - 1) % 256));
}
