/*
 * Exercises the base text helpers: run-time Format with typed argument lists and its errors,
 * trimming, case handling limited to a to z, and strict integer parsing with hex forms. It also
 * covers CP1252/UTF-8 conversion, path delimiter helpers, name=value string lists, date serials
 * counted from 1899-12-30, and I/O error messages chosen by code.
 */
#include <gtest/gtest.h>

#include "base/cp1252.h"
#include "base/date_time.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/string_list.h"
#include "base/text.h"

using namespace base;

TEST(Format, RunTimeForms) {
    EXPECT_EQ(Format("TABULA Engine Error # %u %s", {11280u, std::string("x")}), "TABULA Engine Error # 11280 x");
    // A precision on %d pads with zeros to that many digits: 94 with %.4d becomes 0094.
    EXPECT_EQ(Format("%s, %.2d %s %.4d", {"Sun", 6, "Nov", 94}), "Sun, 06 Nov 0094");
    EXPECT_EQ(Format("%.1d|%d|%d", {7, -42, 0}), "7|-42|0");
    EXPECT_EQ(Format("Fout %d bij downloaden van de modules", {200}), "Fout 200 bij downloaden van de modules");
    EXPECT_EQ(Format("%5s|%-5s|%%|%x", {"ab", "cd", 255}), "   ab|cd   |%|FF");
    // %u reads -1 as an unsigned 32-bit value.
    EXPECT_EQ(Format("%u", {-1}), "4294967295");
}

TEST(Format, MismatchRaisesConvertError) {
    // An argument of the wrong type, too few arguments and an unknown conversion each throw.
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
}

TEST(Text, TrimCaseAndCompare) {
    EXPECT_EQ(Trim("\t  a b \r\n"), "a b");
    EXPECT_EQ(UpperCase("abz\xe9"), "ABZ\xe9");  // only a to z
    EXPECT_TRUE(SameText("Config07.ini", "CONFIG07.INI"));
    // Letters outside a to z are not case-folded, so é and É differ.
    EXPECT_FALSE(SameText("\xe9", "\xc9"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(Text, IntegerConversionRules) {
    struct Case { const char* text; std::optional<std::int32_t> value; };
    const Case cases[] = {
        {"1", 1}, {"  -12", -12}, {"+7", 7}, {"$10", 16}, {"0x10", 16}, {"x1F", 31}, {"X1f", 31},
        {"$FFFFFFFF", -1}, {"-0x10", -16}, {"-$10", -16}, {"-2147483648", -2147483647 - 1},
        {"$100000000", std::nullopt}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
        {"", std::nullopt}, {" ", std::nullopt}, {"yes", std::nullopt}, {"true", std::nullopt},
        {"1 ", std::nullopt}, {"0x", std::nullopt}, {"12a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
}

TEST(Cp1252, RoundTripsEveryByteThroughUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    // Every byte from 1 to 255 must survive the round trip, including those CP1252 leaves
    // undefined.
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("ge\xefnstalleerd \x80"), "ge\xc3\xafnstalleerd \xe2\x82\xac");
    EXPECT_EQ(Utf8ToCp1252("\xe4\xb8\xad"), "?");  // not in the code page
}

TEST(Paths, DelimiterHelpers) {
    const std::string d(1, PathDelim);
    EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a" + d);
    EXPECT_EQ(IncludeTrailingPathDelimiter("a" + d), "a" + d);
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), d);
    EXPECT_EQ(ExtractFilePath("x" + d + "y" + d + "f.zip"), "x" + d + "y" + d);
    EXPECT_EQ(ExtractFileName("x" + d + "f.zip"), "f.zip");
    EXPECT_EQ(ExtractFilePath("f.zip"), "");
    // A dot in a directory name is not an extension.
    EXPECT_EQ(ExtractFileExt("a.b" + d + "c"), "");
    EXPECT_EQ(ChangeFileExt("t.dat", ".idx"), "t.idx");
    EXPECT_EQ(NormalizePathDelimiters(std::string("a") + ForeignPathDelim + "b"), "a" + d + "b");
}

TEST(StringList, NameValueAccessIgnoresCase) {
    TStringList l;
    l.Add("000=Alpha");
    l.Add("abc=x=y");
    l.Add("noequals");
    EXPECT_EQ(l.Values("ABC"), "x=y");
    EXPECT_EQ(l.Names(0), "000");
    // A line without '=' has an empty name.
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.IndexOfName("Abc"), 1);
    l.SetValues("new", "1");
    EXPECT_EQ(l.Strings(3), "new=1");
    // Setting an empty value removes the entry, bringing the count back to 3.
    l.SetValues("NEW", "");
    EXPECT_EQ(l.Count(), 3);
    try {
        l.Strings(5);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
}

TEST(StringList, CommaTextQuotesAndSplits) {
    TStringList l;
    l.Add("");
    // An empty item is quoted so it survives splitting.
    EXPECT_EQ(l.CommaText(), "\"\"");
    l.Clear();
    l.Add("a b");
    l.Add("c\"d");
    l.Add("e,f");
    l.Add("g");
    // Items containing a blank, quote or comma are quoted, and an inner quote is doubled.
    EXPECT_EQ(l.CommaText(), "\"a b\",\"c\"\"d\",\"e,f\",g");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.Items(), l.Items());
    back.SetText("one\r\ntwo\nthree");
    EXPECT_EQ(back.Count(), 3);
    // SetText accepts LF or CRLF breaks, and Text always writes CRLF after each line, the last one
    // included.
    EXPECT_EQ(back.Text(), "one\r\ntwo\r\nthree\r\n");
}

TEST(DateTime, EncodeDecodeAndWeekday) {
    const auto d = TryEncodeDate(1994, 11, 6);
    ASSERT_TRUE(d);
    // DayOfWeek counts Sunday as 1.
    EXPECT_EQ(DayOfWeek(*d), 1);  // a Sunday
    const auto p = DecodeDate(*d + *TryEncodeTime(8, 49, 37, 0));
    EXPECT_EQ(p.year, 1994);
    EXPECT_EQ(p.month, 11);
    EXPECT_EQ(p.day, 6);
    const auto t = DecodeTime(*d + *TryEncodeTime(8, 49, 37, 0));
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 84937);
    // Day 0 is 1899-12-30, so earlier dates are negative.
    EXPECT_EQ(*TryEncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(*TryEncodeDate(1, 1, 1), -693593.0);
    // 1900 is a century not divisible by 400, so it has no 29 February; 2000 does.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29));
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(784111777)), 784111777);
    for (int y : {1, 1600, 1899, 1900, 1970, 2000, 2024, 9999}) {
        const auto dp = DecodeDate(*TryEncodeDate(y, 12, 31));
        EXPECT_EQ(dp.year * 10000 + dp.month * 100 + dp.day, y * 10000 + 1231) << y;
    }
}

TEST(InOutError, MessagesByCode) {
    EXPECT_STREQ(EInOutError(5).what(), "File access denied");
    EXPECT_STREQ(EInOutError(101).what(), "Disk full");
    // Codes without their own text fall back to a generic message with the number.
    EXPECT_STREQ(EInOutError(32).what(), "I/O error 32");
}
