#include <gtest/gtest.h>

#include "http/http_client.h"
#include "http/net_exceptions.h"
#include "http/uri.h"

using namespace http;

TEST(Uri, ParsingEdgeCases) {
    struct Case {
        const char* url;
        const char *protocol, *user, *password, *host, *port, *path, *document, *params, *bookmark;
        bool ipv6;
    };
    const Case cases[] = {
        {"http://me:secret@host:8080/a/b/c.php?x=1#frag", "http", "me", "secret", "host", "8080", "/a/b/", "c.php",
         "?x=1", "frag", false},
        {"http://me@host/x", "http", "me", "", "host", "", "/", "x", "", "", false},
        {"http://:secret@host/x", "http", "", "", "host", "", "/", "x", "", "", false},
        {"http://host", "http", "", "", "host", "", "/", "", "", "", false},
        {"http://host/a?b=c/d", "http", "", "", "host", "", "/", "a", "?b=c/d", "", false},
        {"http://host/dir/page=1", "http", "", "", "host", "", "/dir/", "page", "=1", "", false},
        {"http://[::1]:81/x", "http", "", "", "::1", "81", "/", "x", "", "", true},
        {"http://[::1]/x", "http", "", "", "::1", "", "/", "x", "", "", true},
        {"http://[127.0.0.1]:81/x", "http", "", "", "127.0.0.1", "81", "/", "x", "", "", false},
        {"dir\\sub\\file.htm", "", "", "", "", "", "dir/sub/", "file.htm", "", "", false},
        {"next.php", "", "", "", "", "", "", "next.php", "", "", false},
        {"../x/y", "", "", "", "", "", "../x/", "y", "", "", false},
        {"/abs/doc.htm?q#b", "", "", "", "", "", "/abs/", "doc.htm", "?q", "b", false},
        {"http://host/doc#part", "http", "", "", "host", "", "/", "doc", "", "part", false},
        {"http://h/q?a=b c&d=\xE9", "http", "", "", "h", "", "/", "q", "?a=b c&d=\xE9", "", false},
        {"http://host/%20a/b%2F?x=%41", "http", "", "", "host", "", "/%20a/", "b%2F", "?x=%41", "", false},
    };
    for (const auto& c : cases) {
        const TNetURI uri(c.url);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(uri.Protocol, c.protocol);
        EXPECT_EQ(uri.Username, c.user);
        EXPECT_EQ(uri.Password, c.password);
        EXPECT_EQ(uri.Host, c.host);
        EXPECT_EQ(uri.Port, c.port);
        EXPECT_EQ(uri.Path, c.path);
        EXPECT_EQ(uri.Document, c.document);
        EXPECT_EQ(uri.Params, c.params);
        EXPECT_EQ(uri.Bookmark, c.bookmark);
        EXPECT_EQ(uri.IPVersion == TNetIPVersion::Net_IPv6, c.ipv6);
    }
}

TEST(Uri, AssemblingKeepsEveryByteAndDropsOnlyPort80) {
    struct Case { const char* url; const char* plain; const char* full; };
    const Case cases[] = {
        {"http://host", "http://host/", "http://host/"},
        {"http://host:80/x", "http://host/x", "http://host/x"},
        {"http://host:0080/x", "http://host:0080/x", "http://host:0080/x"},
        {"http://u:p@host:8080/a/b.php?x=1 2#f", "http://host:8080/a/b.php?x=1 2", "http://u:p@host:8080/a/b.php?x=1 2#f"},
        {"http://[::1]:81/x", "http://[::1]:81/x", "http://[::1]:81/x"},
        {"http://[127.0.0.1]:81/x", "http://127.0.0.1:81/x", "http://127.0.0.1:81/x"},
    };
    for (const auto& c : cases) {
        TNetURI uri(c.url);
        EXPECT_EQ(uri.AssembledURI(), c.plain) << c.url;
        EXPECT_EQ(uri.URI(), c.full) << c.url;
    }
}

TEST(Uri, AssemblingWithoutProtocolOrHostFails) {
    struct Case { const char* url; const char* message; };
    const Case cases[] = {{"relative/doc.htm", "Protocol field is empty"}, {"http:///doc", "Host field is empty"}};
    for (const auto& c : cases) {
        try {
            TNetURI(c.url).GetFullURI(false, false);
            ADD_FAILURE() << c.url;
        } catch (const ENetURIException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(Uri, PathMerge) {
    struct Case { const char* base; const char* relative; const char* merged; };
    const Case cases[] = {
        {"/dir/", "/other/", "/other/"},
        {"/dir/", "", "/dir/"},
        {"/dir/", "sub/", "/dir/sub/"},
        {"/dir/", "../x/", "/x/"},
        {"/a/b/", "../../c/", "/c/"},
        {"/a/b/", "./c/", "/a/b/./c/"},
        {"/a//b/", "c/", "/a/b/c/"},
        {"/dir", "sub/", "/dir/sub/"},
        {"", "", ""},
        {"", "x/", "x/"},
        {"/", "", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(MergePath(c.base, c.relative), c.merged) << c.base << " + " << c.relative;
}
