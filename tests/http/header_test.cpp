/*
 * Tests header lists, header records, HTTP dates and decimal parsing. A header list keeps raw
 * lines: it finds names without regard to case, joins continuation lines into one value, and folds
 * long values it writes at the list's fold width. Request and response records sit on such a list.
 * A response reads fields from its HeaderLines only when ProcessHeaders runs after the lines are
 * added. A request writes its fields into HeaderLines only when SetHeaders runs, so the fields
 * must be set first. Date parsing turns three HTTP date forms, with zone offsets, into local time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "base/date_time.h"
#include "http/header_info.h"
#include "http/header_list.h"
#include "http/http_dates.h"
#include "http/number_text.h"

using namespace http;

namespace {

// Adds the lines in order, so a line starting with a space or tab continues the line before it.
// The default width of 78 is the same as the first folding case.
TNetHeaderList ListOf(std::initializer_list<const char*> lines, int foldLength = 78) {
    TNetHeaderList list(foldLength);
    for (const char* line : lines) list.Add(line);
    return list;
}

}  // namespace

// Lookup trims the value's outer spaces and joins the continuation lines with single spaces. "B:x"
// shows that no space is needed after the colon. Names gives the name in upper case, and an
// unknown name or an index out of range gives an empty string.
TEST(HeaderList, NamesIgnoreCaseAndValuesUnfold) {
    const TNetHeaderList list = ListOf({"content-length:  5 ", "X-A: one", " two", "\tthree", "no colon here", "B:x"});
    EXPECT_EQ(list.IndexOfName("Content-Length"), 0);
    EXPECT_EQ(list.Values("Content-Length"), "5");
    EXPECT_EQ(list.Values("x-a"), "one two three");
    EXPECT_EQ(list.Names(0), "CONTENT-LENGTH");
    EXPECT_EQ(list.Names(4), "");
    EXPECT_EQ(list.Values("b"), "x");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.Value(99), "");
}

// Replacing keeps the line's position, drops its continuation line and writes the name in the
// caller's spelling. An empty value removes the header, and a name not present is added at the
// end.
TEST(HeaderList, SettingReplacesInPlaceAndEmptyDeletes) {
    TNetHeaderList list = ListOf({"Host: h", "ACCEPT: a", " continued", "User-Agent: u"});
    list.SetValues("Accept", "b");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Host: h", "Accept: b", "User-Agent: u"}));
    list.SetValues("Accept", "");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Host: h", "User-Agent: u"}));
    list.SetValues("New", "v");
    EXPECT_EQ(list.Lines().back(), "New: v");
}

TEST(HeaderList, FoldingAndUnfolding) {
    struct Case {
        int width;
        const char* value;
        std::vector<std::string> lines;
    };
    // Width 20 worked: "X: aaaa bbbb cccc" is 17 columns, the column passes 20 inside "dddd", and
    // the last space before that point starts the second piece.
    const Case cases[] = {
        // Short enough: one line.
        {78, "short value", {"X: short value"}},
        // Broken at the last space seen once the column passes the width.
        {20, "aaaa bbbb cccc dddd eeee ffff", {"X: aaaa bbbb cccc", " dddd eeee ffff"}},
        // A comma stays at the end of its piece; the space after it starts the next.
        {16, "alpha,beta,gamma,delta", {"X: alpha,beta,", " gamma,delta"}},
        // A stretch without a break character stays whole.
        {10, "abcdefghijklmnopqrstuvwxyz", {"X:", " abcdefghijklmnopqrstuvwxyz"}},
        // Never inside double quotes.
        {12, "a \"b c d e f g\" h", {"X: a", " \"b c d e f g\" h"}},
    };
    for (const auto& c : cases) {
        TNetHeaderList list(c.width);
        list.SetValues("X", c.value);
        EXPECT_EQ(list.Lines(), c.lines) << c.value;
        // Reading back joins the pieces with single spaces.
        std::string expected;
        // Each piece loses its leading spaces before the join. With width 10, "X:" and "
        // abcdefghijklmnopqrstuvwxyz" give "X: abcdefghijklmnopqrstuvwxyz", and substr(3) then
        // drops the "X: ".
        for (const auto& piece : c.lines) expected += (expected.empty() ? "" : " ") + piece.substr(piece.find_first_not_of(' '));
        EXPECT_EQ(list.Values("X"), expected.substr(3)) << c.value;
    }
}

// The name matches whatever its case, and each matching line's value is collected in list order.
TEST(HeaderList, ExtractCollectsEveryLineOfAName) {
    const TNetHeaderList list = ListOf({"Set-Cookie: a=1", "Other: x", "set-cookie: b=2"});
    base::TStringList values;
    list.Extract("Set-Cookie", values);
    EXPECT_EQ(values.Items(), (std::vector<std::string>{"a=1", "b=2"}));
}

// A content length of -1 means there is none. Request lines fold at 1024 columns, not at the
// default of 78.
TEST(HeaderRecords, InitialValues) {
    const TNetRequestHeaderInfo request;
    EXPECT_EQ(request.Accept, "text/html, */*");
    EXPECT_EQ(request.UserAgent, "Mozilla/3.0 (compatible; Net Library)");
    EXPECT_EQ(request.ContentLength(), -1);
    EXPECT_FALSE(request.HasContentLength());
    EXPECT_FALSE(request.BasicAuthentication);
    EXPECT_EQ(request.HeaderLines.FoldLength, 1024);
    const TNetResponseHeaderInfo response;
    EXPECT_EQ(response.ContentType, "text/html");
    const TNetProxyConnectionInfo proxy;
    EXPECT_EQ(proxy.ProxyPort(), 0);
    EXPECT_EQ(proxy.ProxyServer(), "");
}

// The response splits the range into start, end and total. On the request side, an end of 499
// gives "bytes=0-499", and an end of 0 with a total set gives "bytes=*".
TEST(HeaderRecords, RangesBothWays) {
    TNetResponseHeaderInfo response;
    response.HeaderLines.Add("Content-Range: bytes 0-499/1234");
    response.ProcessHeaders();
    EXPECT_EQ(response.ContentRangeStart, 0u);
    EXPECT_EQ(response.ContentRangeEnd, 499u);
    EXPECT_EQ(response.ContentRangeInstanceLength, 1234u);

    TNetRequestHeaderInfo request;
    request.ContentRangeEnd = 499;
    request.SetHeaders();
    EXPECT_EQ(request.HeaderLines.Values("Range"), "bytes=0-499");
    request.ContentRangeEnd = 0;
    request.ContentRangeInstanceLength = 5;
    request.SetHeaders();
    EXPECT_EQ(request.HeaderLines.Values("Range"), "bytes=*");
}

// Spaces around the number are trimmed. A negative number is kept as given but counts as no
// length. Hex, text and numbers beyond 64 bits all give -1, while numbers beyond 32 bits are kept.
TEST(HeaderRecords, ResponseFieldsAndContentLengthForms) {
    struct Case { const char* line; std::int64_t length; };
    const Case cases[] = {{"Content-Length: 5", 5}, {"Content-Length:  5 ", 5}, {"Content-Length: -3", -3},
                          {"Content-Length: abc", -1}, {"Content-Length: 0x10", -1}, {"Other: 1", -1},
                          {"Content-Length: 3000000000", 3000000000}, {"Content-Length: 99999999999", 99999999999},
                          {"Content-Length: 99999999999999999999", -1}};
    for (const auto& c : cases) {
        TNetResponseHeaderInfo response;
        response.HeaderLines.Add(c.line);
        response.ProcessHeaders();
        EXPECT_EQ(response.ContentLength(), c.length) << c.line;
        EXPECT_EQ(response.HasContentLength(), c.length >= 0) << c.line;
    }
    // Every WWW-Authenticate line is kept, whatever the case of its name, in the order received.
    TNetResponseHeaderInfo response;
    for (const char* line : {"Location: next.php", "WWW-Authenticate: Basic realm=\"a\"", "Server: s",
                             "www-authenticate: Digest x", "Proxy-Connection: close"})
        response.HeaderLines.Add(line);
    response.ProcessHeaders();
    EXPECT_EQ(response.Location, "next.php");
    EXPECT_EQ(response.Server, "s");
    EXPECT_EQ(response.ProxyConnection, "close");
    EXPECT_EQ(response.WWWAuthenticate.Lines(), (std::vector<std::string>{"Basic realm=\"a\"", "Digest x"}));
}

// Custom headers come before the lines built from fields, in the order they were added.
TEST(HeaderRecords, CustomHeadersFollowAsGiven) {
    TNetRequestHeaderInfo request;
    request.CustomHeaders.Add("X-Custom: one");
    request.Host = "h";
    request.SetHeaders();
    EXPECT_EQ(request.HeaderLines.Lines(),
              (std::vector<std::string>{"X-Custom: one", "Host: h", "Accept: text/html, */*",
                                        "User-Agent: Mozilla/3.0 (compatible; Net Library)"}));
}

// All seven texts give one instant: RFC 1123, RFC 850 with a two-digit year, asctime, lower case
// with no space after the comma, numeric offsets and an AM marker. For example, 09:49:37 +0100 is
// 08:49:37 GMT. The result is the GMT time plus OffsetFromUTC.
TEST(HttpDates, ThreeFormsOfOneInstant) {
    const double expected = *base::TryEncodeDate(1994, 11, 6) + *base::TryEncodeTime(8, 49, 37, 0) + OffsetFromUTC();
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "sun,06 nov 1994 08:49:37 GMT",
                             "Sun, 06 Nov 1994 09:49:37 +0100", "Sun, 06 Nov 1994 03:49:37 -0500",
                             "Sun, 06 Nov 1994 08:49:37 AM GMT"})
        EXPECT_NEAR(GMTToLocalDateTime(text), expected, 1e-8) << text;
}

// An empty or blank text gives 0. Text that cannot be parsed, including the impossible 31
// February, gives only the zone offset. A PM hour adds twelve, so 01:00 PM is 13/24 of a day.
TEST(HttpDates, UnparsableAndEmptyTexts) {
    EXPECT_EQ(GMTToLocalDateTime(""), 0);
    EXPECT_EQ(GMTToLocalDateTime("   "), 0);
    EXPECT_NEAR(GMTToLocalDateTime("not a date"), OffsetFromUTC(), 1e-9);
    EXPECT_NEAR(GMTToLocalDateTime("Sun, 31 Feb 1994 08:49:37 GMT"), OffsetFromUTC(), 1e-9);
    EXPECT_NEAR(GMTToLocalDateTime("Mon, 07 Nov 1994 01:00:00 PM GMT"),
                *base::TryEncodeDate(1994, 11, 7) + 13.0 / 24 + OffsetFromUTC(), 1e-8);
}

// "0" means now. "-1" gives the same value as an unparsable date.
TEST(HttpDates, ExpiresAsSecondsOrDate) {
    TNetResponseHeaderInfo response;
    response.HeaderLines.Add("Expires: 0");
    response.ProcessHeaders();
    EXPECT_NEAR(response.Expires, NowLocal(), 5.0 / 86400);
    response.HeaderLines.Clear();
    response.HeaderLines.Add("Expires: -1");
    response.ProcessHeaders();
    EXPECT_NEAR(response.Expires, OffsetFromUTC(), 1e-9);
}

// The value is formatted as it is, with no zone shift, and LastModified is sent as
// If-Modified-Since.
TEST(HttpDates, WrittenFormHasNoZoneConversion) {
    const double value = *base::TryEncodeDate(1994, 11, 6) + *base::TryEncodeTime(8, 49, 37, 0);
    EXPECT_EQ(DateTimeGMTToHttpStr(value), "Sun, 06 Nov 1994 08:49:37 GMT");
    TNetRequestHeaderInfo request;
    request.LastModified = value;
    request.SetHeaders();
    EXPECT_EQ(request.HeaderLines.Values("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");
}

// The int64 limits parse exactly, and one past either limit fails. 2^64 and larger values are
// rejected rather than wrapped. Leading zeros beyond 19 digits are allowed, and a lone sign, a
// trailing space or a hex prefix is rejected.
TEST(NumberText, DecimalBoundaries) {
    struct Case { const char* text; std::optional<std::int64_t> value; };
    const Case cases[] = {
        {"0", 0}, {"007", 7}, {"-0", 0}, {"+12", 12},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", std::nullopt},
        {"9223372036854775810", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"46116860184273879030", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"000000000000000000000000001", 1},
        {"", std::nullopt}, {"-", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TryParseDecimal(c.text), c.value) << c.text;
    // Passing false makes "-5" fail. The 32-bit variant has the same exact bounds at the int32
    // limits.
    EXPECT_EQ(TryParseDecimal("-5", false), std::nullopt);
    EXPECT_EQ(TryParseDecimal32("2147483647"), INT32_MAX);
    EXPECT_EQ(TryParseDecimal32("-2147483648"), INT32_MIN);
    EXPECT_EQ(TryParseDecimal32("2147483648"), std::nullopt);
}
