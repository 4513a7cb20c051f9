/*
 * Tests the cookie store and its use by the HTTP client. This covers parsing Set-Cookie and
 * Set-Cookie2 text into cookie objects, checking a cookie's domain against the host that sent it,
 * and building the Cookie header for a target. It also covers replacement, expiry and refusal,
 * concurrent reading, and the store's size bounds. The unit tests drive TNetCookieManager directly
 * through AddServerCookie and AddServerCookie2 and inspect CookieCollection and
 * GenerateCookieList. The client tests run TNetHTTP against a ScriptedServer and read back the
 * Cookie line of each request it received through CookieLines, so the expected lists follow
 * request order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/streams.h"
#include "http/cookie_manager.h"
#include "http/http_client.h"
#include "http/http_dates.h"
#include "test_peers.h"

using namespace http;
using http_test::Actions;
using http_test::ScriptedServer;

namespace {

// Builds a URI holding only a host and a path, the two parts the header tests vary; the secure
// flag is passed to GenerateCookieList separately.
TNetURI Target(const std::string& host, const std::string& path) {
    TNetURI uri;
    uri.Host = host;
    uri.Path = path;
    return uri;
}

// extraHeaders is pasted straight before Content-Length, so each of its lines must end in CRLF;
// the length is the body's size, e.g. the default "ok" gives "Content-Length: 2".
std::string Ok(const std::string& extraHeaders, const std::string& body = "ok") {
    return "HTTP/1.1 200 OK\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The Cookie line of each request head the server received ("(absent)" when none).
std::vector<std::string> CookieLines(const ScriptedServer& server) {
    std::vector<std::string> lines;
    for (const auto& head : server.Requests()) {
        // The leading CRLF makes the search match only a header at the start of a line, never the
        // request line; 10 is the length of "\r\nCookie: ", and the value runs to the next CRLF.
        const auto at = head.find("\r\nCookie: ");
        lines.push_back(at == std::string::npos ? "(absent)"
                                                : head.substr(at + 10, head.find("\r\n", at + 10) - at - 10));
    }
    return lines;
}

// Bounds both waits at 3000 so a stuck exchange fails the test instead of hanging it.
void WithTimeouts(TNetHTTP& client) {
    client.SetReadTimeout(3000);
    client.SetConnectTimeout(3000);
}

}  // namespace

// Each row parses one Set-Cookie text in a fresh manager, so rows cannot see each other's cookies.
TEST(Cookie, ParsesTheAttributesOfEveryForm) {
    struct Case {
        std::string text;
        std::string name, value, path, domain;
        bool secure;
        std::int64_t maxAge;  // -2: some positive number
        bool hasExpires;
        int internalVersion;
    };
    // The rows show that blanks around '=' and ';' are dropped, quotes are taken off a path, and
    // attribute names match in any case. They also show that a bare name gets an empty value, a
    // value may hold '=', a non-numeric max-age is ignored (MaxAge stays -1), and the path
    // defaults to "/".
    const Case cases[] = {
        {"sid=abc; path=/app; secure", "sid", "abc", "/app", "", true, -1, false, 0},
        {"q = 1 ;Path=\"/quoted/\"; DOMAIN=.site.test;", "q", "1", "/quoted/", ".site.test", false, -1, false, 0},
        {"n=v", "n", "v", "/", "", false, -1, false, 0},
        {"flag", "flag", "", "/", "", false, -1, false, 0},
        {"m=1; Max-Age=60", "m", "1", "/", "", false, 60, true, 0},
        {"x=1; max-age=abc", "x", "1", "/", "", false, -1, false, 0},
        {"e=a=b; expires=Wed, 01 Jan 2031 00:00:00 GMT", "e", "a=b", "/", "", false, -2, true, 1},
    };
    for (const auto& c : cases) {
        TNetCookieManager manager;
        manager.AddServerCookie(c.text, "h1.site.test");
        ASSERT_EQ(manager.CookieCollection().Count(), 1) << c.text;
        // A cookie with no domain attribute is stored under the host that set it, so that is where
        // it is looked up.
        const std::string domain = c.domain.empty() ? "h1.site.test" : c.domain;
        const TNetCookieRFC2109* cookie = manager.CookieCollection().Find(domain, c.name);
        ASSERT_NE(cookie, nullptr) << c.text;
        // CookieText gives back the header text exactly as received, odd spacing and quotes
        // included.
        EXPECT_EQ(cookie->CookieText(), c.text);
        EXPECT_EQ(cookie->Value, c.value) << c.text;
        EXPECT_EQ(cookie->Path, c.path) << c.text;
        EXPECT_EQ(cookie->Secure, c.secure) << c.text;
        // The expires row has no max-age; MaxAge is then derived from the date, so only its size
        // is checked.
        if (c.maxAge == -2) {
            EXPECT_GT(cookie->MaxAge, 100000000) << c.text;
        } else {
            EXPECT_EQ(cookie->MaxAge, c.maxAge) << c.text;
        }
        // Expires is filled by an expires attribute and also from a valid Max-Age (the "m=1;
        // Max-Age=60" row), but not from an unparseable one.
        EXPECT_EQ(!cookie->Expires.empty(), c.hasExpires) << c.text;
        EXPECT_EQ(cookie->InternalVersion(), c.internalVersion) << c.text;
    }

    // A max-age becomes a date about that far ahead, written as a header date.
    TNetCookieManager manager;
    manager.AddServerCookie("m=1; max-age=3600", "h");
    const std::string expires = manager.CookieCollection().Find("h", "m")->Expires;
    EXPECT_EQ(expires.substr(expires.size() - 4), " GMT");
    // The difference of the two dates is in days; times 86400 gives seconds, which must lie within
    // 2 of 3600.
    EXPECT_NEAR((GMTToLocalDateTime(expires) - NowLocal()) * 86400.0, 3600.0, 2.0);
    // A max-age beyond the calendar still gives a date in the future.
    manager.AddServerCookie("far=1; max-age=999999999999", "h");
    // The huge max-age must not wrap into a past date: far=1 is still sent, after m=1 because it
    // came later.
    EXPECT_EQ(manager.GenerateCookieList(Target("h", "/"), false), "m=1; far=1");
}

// Set-Cookie2 text goes through AddServerCookie2; OnNewCookie captures the created object so its
// version-2 fields can be read.
TEST(Cookie, Version2PropertiesAndPortLists) {
    struct Case {
        std::string text;
        std::vector<std::int32_t> ports;
        bool discard;
        std::string commentURL;
    };
    // A quoted list becomes the port numbers. No Port, a bare Port or an empty quoted list each
    // give {80}. An unquoted value gives an empty list.
    const Case cases[] = {
        {"a=1; Port=\"80,8080\"; Discard; CommentURL=http://c.test/", {80, 8080}, true, "http://c.test/"},
        {"a=1", {80}, false, ""},
        {"a=1; Port", {80}, false, ""},
        {"a=1; Port=\"\"", {80}, false, ""},
        {"a=1; Port=81", {}, false, ""},
    };
    for (const auto& c : cases) {
        TNetCookieManager manager;
        TNetCookieRFC2109* seen = nullptr;
        manager.OnNewCookie = [&](TNetCookieManager*, TNetCookieRFC2109& cookie, bool&) { seen = &cookie; };
        manager.AddServerCookie2(c.text, "h");
        // The cast yields null if the manager made a plain RFC2109 cookie, which the assertion
        // reports.
        const auto* cookie = dynamic_cast<const TNetCookieRFC2965*>(seen);
        ASSERT_NE(cookie, nullptr) << c.text;
        EXPECT_EQ(cookie->PortList, c.ports) << c.text;
        EXPECT_EQ(cookie->Discard, c.discard) << c.text;
        EXPECT_EQ(cookie->CommentURL, c.commentURL) << c.text;
    }
}

TEST(Cookie, DomainIsCheckedAgainstTheHostThatSetIt) {
    struct Case {
        const char* domain;
        const char* host;
        bool accepted;
    };
    // The rows show that the domain may equal the host or end it on a label boundary with one
    // label left over: h1 before site.test is accepted, a.h1 is not. A bare string suffix, as
    // site.test of evilsite.test, is refused, and an IP address is accepted only when it matches
    // exactly.
    const Case cases[] = {
        {".site.test", "h1.site.test", true},
        {".site.test", "a.h1.site.test", false},
        {"site.test", "h1.site.test", true},
        {"h1.site.test", "h1.site.test", true},
        {"Site.test", "h1.site.test", false},
        {"site.test", "evilsite.test", false},  // a suffix, but not whole labels
        {"other.test", "h1.site.test", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"0.0.1", "127.0.0.1", false},
        {".SITE.test", ".site.test", true},
        {".local", "localhost", false},
        {"localhost", "localhost", true},
    };
    for (const auto& c : cases) {
        TNetCookieManager manager;
        manager.AddServerCookie(std::string("k=v; domain=") + c.domain, c.host);
        // A refused cookie is not stored at all, so the count is 0 rather than 1.
        EXPECT_EQ(manager.CookieCollection().Count(), c.accepted ? 1 : 0) << c.domain << " from " << c.host;
    }
    // Without a domain the cookie belongs to the host that set it.
    TNetCookieManager manager;
    manager.AddServerCookie("k=v", "h1.site.test");
    // The lookup finds the cookie although domain and name are given in upper case.
    EXPECT_NE(manager.CookieCollection().Find("H1.SITE.TEST", "K"), nullptr);
}

TEST(Cookie, HeaderForATarget) {
    TNetCookieManager manager;
    manager.AddServerCookie("sid=abc; path=/app; secure", "h1.site.test");
    // Secure cookies are withheld unless the second argument is true. Path matching is by prefix
    // and case-sensitive, so /app/ matches, while /other/ and /APP/ do not.
    EXPECT_EQ(manager.GenerateCookieList(Target("h1.site.test", "/app/"), false), "");
    EXPECT_EQ(manager.GenerateCookieList(Target("h1.site.test", "/app/"), true), "sid=abc");
    EXPECT_EQ(manager.GenerateCookieList(Target("h1.site.test", "/other/"), true), "");
    EXPECT_EQ(manager.GenerateCookieList(Target("h1.site.test", "/APP/"), true), "");

    manager.AddServerCookie("a=1", "h1.site.test");
    manager.AddServerCookie("b=2", "h1.site.test");
    manager.AddServerCookie("c=3; domain=.site.test", "h1.site.test");
    manager.AddServerCookie("empty=; path=/", "h1.site.test");
    // Five cookies: sid, a, b, c and the valueless empty.
    EXPECT_EQ(manager.CookieCollection().Count(), 5);
    // Later domains first, each domain's cookies in the order they came;
    // the cookie without a value is kept but never sent.
    EXPECT_EQ(manager.GenerateCookieList(Target("h1.site.test", "/"), false), "c=3; a=1; b=2");
    // A domain applies to every host whose name contains it.
    EXPECT_EQ(manager.GenerateCookieList(Target("x.site.test", "/"), false), "c=3");
    // No stored domain fits elsewhere.test. The unchanged count shows that building a header drops
    // no live cookie, whether it matched or not.
    EXPECT_EQ(manager.GenerateCookieList(Target("elsewhere.test", "/"), false), "");
    EXPECT_EQ(manager.CookieCollection().Count(), 5);
}

TEST(Cookie, ReplacementExpiryAndRejection) {
    TNetCookieManager manager;
    const TNetURI target = Target("h", "/");
    manager.AddServerCookie("sid=1; path=/", "h");
    manager.AddServerCookie("other=x", "h");
    // SID matches sid despite the case, so it replaces sid in its place (still first) rather than
    // being added; the count stays 2.
    manager.AddServerCookie("SID=2; path=/; comment=again; version=1", "h");
    EXPECT_EQ(manager.CookieCollection().Count(), 2);
    EXPECT_EQ(manager.GenerateCookieList(target, false), "SID=2; other=x");
    // The stored cookie took the new one's contents through its text form.
    EXPECT_EQ(manager.CookieCollection().Texts(),
              (std::vector<std::string>{"SID=2; path=/; domain=h; comment=again; version=1",
                                        "other=x; path=/; domain=h"}));

    // max-age=0 expires at once: gone at the next header build.
    manager.AddServerCookie("gone=1; max-age=0", "h");
    // An expired cookie is still stored on arrival and is removed only when the next header is
    // built.
    EXPECT_EQ(manager.CookieCollection().Count(), 3);
    EXPECT_EQ(manager.GenerateCookieList(target, false), "SID=2; other=x");
    EXPECT_EQ(manager.CookieCollection().Count(), 2);

    // A server that deletes a cookie by a date in the past: the replaced
    // cookie keeps that date and is swept, not sent on.
    manager.AddServerCookie("other=y; expires=Thu, 01 Jan 1970 00:00:00 GMT", "h");
    // The replaced other takes the past date and is swept by this header build, so only SID is
    // sent.
    EXPECT_EQ(manager.GenerateCookieList(target, false), "SID=2");
    EXPECT_EQ(manager.CookieCollection().Find("h", "other"), nullptr);

    // The program may refuse a cookie.
    std::vector<std::string> offered;
    // The hook gets the manager, the parsed cookie and accept already true; setting accept to
    // false drops the cookie.
    manager.OnNewCookie = [&](TNetCookieManager* sender, TNetCookieRFC2109& cookie, bool& accept) {
        EXPECT_EQ(sender, &manager);
        EXPECT_TRUE(accept);
        offered.push_back(cookie.CookieName + "@" + cookie.Domain);
        accept = cookie.CookieName != "tracker";
    };
    manager.AddServerCookie("tracker=1", "h");
    manager.AddServerCookie("kept=1", "h");
    // The domain check against the host runs before the hook, so foreign never reaches offered.
    manager.AddServerCookie("foreign=1; domain=other.test", "h");  // refused by the host check first
    EXPECT_EQ(offered, (std::vector<std::string>{"tracker@h", "kept@h"}));
    EXPECT_EQ(manager.GenerateCookieList(target, false), "SID=2; kept=1");
}

TEST(Cookie, ManagerEventsAndSharedReading) {
    int created = 0, destroyed = 0;
    {
        // The constructor's callback runs once, at creation.
        TNetCookieManager manager([&](TNetCookieManager*, TNetCookies&) { ++created; });
        // Runs at destruction with the cookies still in the collection, so it adds 1 + 50 = 51.
        manager.OnDestroy = [&](TNetCookieManager*, TNetCookies& cookies) { destroyed += 1 + cookies.Count(); };
        manager.AddServerCookie("a=1", "h");
        // Readers build headers while a writer adds and replaces cookies.
        std::vector<std::thread> readers;
        // a=1 is the oldest cookie of h and is never replaced, so each header must start with it;
        // anything else means a reader saw a half-made state.
        std::atomic<bool> consistent = true;
        for (int r = 0; r < 3; ++r)
            readers.emplace_back([&] {
                for (int i = 0; i < 2000; ++i)
                    if (manager.GenerateCookieList(Target("h", "/"), false).rfind("a=1", 0) != 0) consistent = false;
            });
        for (int i = 0; i < 2000; ++i)
            manager.AddServerCookie("c" + std::to_string(i % 49) + "=" + std::to_string(i), "h");
        for (auto& t : readers) t.join();
        EXPECT_TRUE(consistent);
        EXPECT_EQ(manager.CookieCollection().Count(), 50);
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(destroyed, 51);
}

TEST(ClientCookies, CollectedFromEveryResponseAndSentWithLaterPasses) {
    // /login redirects and sets a mix of cookies; /home sends an interim 100 reply carrying its
    // own cookie before the final one.
    ScriptedServer server(
        {{"/login", Actions().Send("HTTP/1.1 302 Found\r\nLocation: /home\r\n"
                                   "Set-Cookie: sid=abc; path=/\r\n"
                                   "Set-Cookie: sec=1; secure\r\n"
                                   "set-cookie: empty=; path=/\r\n"
                                   "Set-Cookie: gone=1; max-age=0\r\n"
                                   "Set-Cookie: deep=1; path=/deep\r\n"
                                   "Set-Cookie2: v2=2; Version=1\r\n"
                                   "Content-Length: 0\r\n\r\n").Keep()},
         {"/home", Actions().Send("HTTP/1.1 100 Continue\r\nSet-Cookie: early=1\r\n\r\n" +
                                  Ok("Set-Cookie: SID=new\r\n", "home")).Keep()},
         {"/deep/x", Actions().Send(Ok("")).Keep()}});
    TNetHTTP client;
    WithTimeouts(client);
    // With redirects handled, one Retrieve goes from /login on to /home.
    client.HandleRedirects = true;
    base::TStringStream body;
    client.Retrieve(server.Url("/login"), &body, {});
    EXPECT_EQ(body.DataString(), "home");
    ASSERT_NE(client.CookieManager(), nullptr);
    // The interim reply's cookie was taken too; the later SID replaced sid in its place.
    client.Retrieve(server.Url("/deep/x"), &body, {});
    // Request 1 carries nothing. Request 2, to /home, gets sid and v2. sec is held back as secure
    // over plain http, empty has no value, gone has expired and deep's path does not fit. Request
    // 3, to /deep/x, gets SID in sid's old place, deep, v2, and early from the interim reply, last
    // as the newest.
    EXPECT_EQ(CookieLines(server),
              (std::vector<std::string>{"(absent)", "sid=abc; v2=2", "SID=new; deep=1; v2=2; early=1"}));
}

TEST(ClientCookies, WithoutAllowCookiesNothingIsKept) {
    ScriptedServer server({{"*", Actions().Send(Ok("Set-Cookie: sid=abc\r\n")).Keep()}});
    TNetHTTP client;
    WithTimeouts(client);
    client.AllowCookies = false;
    client.Retrieve(server.Url("/a"), nullptr, {});
    client.Retrieve(server.Url("/b"), nullptr, {});
    // With AllowCookies off no store is ever created, and no request carries a Cookie line.
    EXPECT_EQ(client.CookieManager(), nullptr);
    EXPECT_EQ(CookieLines(server), (std::vector<std::string>{"(absent)", "(absent)"}));
}

TEST(ClientCookies, AManagerSetFromOutsideIsSharedAndForgottenWhenFreed) {
    ScriptedServer server({{"/set", Actions().Send(Ok("Set-Cookie: sid=abc\r\n")).Keep()},
                           {"*", Actions().Send(Ok("")).Keep()}});
    auto manager = std::make_unique<TNetCookieManager>();
    TNetHTTP client;
    WithTimeouts(client);
    // With default settings the first Retrieve creates a store owned by the client.
    client.Retrieve(server.Url("/first"), nullptr, {});
    // The store the client made for itself goes when another is set.
    ASSERT_NE(client.CookieManager(), nullptr);
    bool ownFreed = false;
    client.CookieManager()->OnDestroy = [&](TNetCookieManager*, TNetCookies&) { ownFreed = true; };
    // Setting an outside store destroys the client's own, which fires its OnDestroy at once.
    client.SetCookieManager(manager.get());
    EXPECT_TRUE(ownFreed);
    client.Retrieve(server.Url("/set"), nullptr, {});
    EXPECT_EQ(manager->CookieCollection().Count(), 1);
    {
        // A second client with the same store sends what the first was given.
        TNetHTTP other;
        WithTimeouts(other);
        other.SetCookieManager(manager.get());
        // The other client's request is the third one received, and it carries sid=abc.
        other.Retrieve(server.Url("/x"), nullptr, {});
    }
    manager.reset();
    // Freeing the outside store clears the client's pointer to it.
    EXPECT_EQ(client.CookieManager(), nullptr);
    // Turned off so the last request does not create a new store; its Cookie line is absent.
    client.AllowCookies = false;
    client.Retrieve(server.Url("/y"), nullptr, {});
    EXPECT_EQ(CookieLines(server), (std::vector<std::string>{"(absent)", "(absent)", "sid=abc", "(absent)"}));
}

TEST(ClientCookies, DomainsOverAProxy) {
    // The test server plays the proxy, so that the targets can carry host names.
    ScriptedServer proxy({{"http://h1.site.test/a",
                           Actions().Send(Ok("Set-Cookie: d=1; domain=.site.test\r\nSet-Cookie: h=1\r\n")).Keep()},
                          {"http://a.h1.site.test/b",
                           Actions().Send(Ok("Set-Cookie: r=1; domain=.site.test\r\n")).Keep()},
                          {"*", Actions().Send(Ok("")).Keep()}});
    TNetHTTP client;
    WithTimeouts(client);
    // Through the proxy the request targets are absolute URLs, so the server's keys can hold host
    // names.
    client.ProxyParams.SetProxyServer("127.0.0.1");
    client.ProxyParams.SetProxyPort(proxy.Port());
    for (const char* url : {"http://h1.site.test/a", "http://x.site.test/", "http://a.h1.site.test/b",
                            "http://x.site.test/", "http://other.test/"})
        client.Retrieve(url, nullptr, {});
    // ".site.test" set by h1.site.test applies to x.site.test; set by
    // a.h1.site.test it is refused.
    EXPECT_EQ(CookieLines(proxy), (std::vector<std::string>{"(absent)", "d=1", "h=1; d=1", "d=1", "(absent)"}));
}

TEST(Cookie, TheStoreIsBoundedPerDomainAndInAll) {
    TNetCookieManager manager;
    TNetCookies& cookies = manager.CookieCollection();
    // 60 in one domain: the 10 oldest make room; a replaced one keeps its place.
    for (int i = 0; i < 60; ++i) manager.AddServerCookie("c" + std::to_string(i) + "=v", "one.test");
    manager.AddServerCookie("c30=replaced", "one.test");
    EXPECT_EQ(cookies.Count(), 50);
    EXPECT_EQ(cookies.Find("one.test", "c9"), nullptr);
    ASSERT_NE(cookies.Find("one.test", "C10"), nullptr);
    EXPECT_EQ(cookies.Find("one.test", "c30")->Value, "replaced");
    // The oldest remaining cookie, c10, is first in the store's text list.
    EXPECT_EQ(cookies.Texts().front(), "c10=v; path=/; domain=one.test");

    // 40 in each of 100 more domains: the oldest of all go first, and a
    // domain left without cookies goes with them.
    for (int d = 0; d < 100; ++d)
        for (int i = 0; i < 40; ++i)
            manager.AddServerCookie("k" + std::to_string(i) + "=v", "d" + std::to_string(d) + ".test");
    EXPECT_EQ(cookies.Count(), 3000);
    EXPECT_EQ(cookies.Find("one.test", "c59"), nullptr);
    EXPECT_EQ(cookies.Find("d24.test", "k39"), nullptr);
    EXPECT_NE(cookies.Find("d25.test", "k0"), nullptr);
    EXPECT_EQ(cookies.Texts().front(), "k0=v; path=/; domain=d25.test");
    // one.test lost all its cookies and was removed with them, so nothing is sent.
    EXPECT_EQ(manager.GenerateCookieList(Target("one.test", "/"), false), "");
}
