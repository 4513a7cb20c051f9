/*
 * Table tests for three text helpers: the e-mail acceptance check, the IPv6 recogniser and
 * ReplaceText.
 */
#include <gtest/gtest.h>

#include "app/text_checks.h"

using namespace app;

namespace {

TEST(EmailCheck, EmptyOrMaskMatch) {
    // Empty text passes. Otherwise an "@" followed later by a "." is enough, as "@." shows, and a
    // lone blank fails.
    EXPECT_TRUE(IsAcceptableEmailAddress(""));
    EXPECT_TRUE(IsAcceptableEmailAddress("jan@kelmar.be"));
    EXPECT_TRUE(IsAcceptableEmailAddress("@."));
    EXPECT_FALSE(IsAcceptableEmailAddress(" "));
    EXPECT_FALSE(IsAcceptableEmailAddress("jan@kelmar"));
    EXPECT_FALSE(IsAcceptableEmailAddress("jan.kelmar.be"));
}

TEST(IPv6, Cases) {
    // Hex groups, and "multi" in any case, pass. Text before or after the address, a second "::",
    // more than eight groups, or a group of five digits fail.
    const std::pair<const char*, bool> cases[] = {
        {"fe80::1", true}, {"::1", true}, {"::", true}, {"1::", true},
        {"2001:db8:0:0:0:0:2:1", true}, {"1:2:3", true}, {"beef", true}, {"db1", true},
        {"FE80::ABCD", true}, {"1:multi:2", true}, {"1:MULTI:2", true}, {" fe80::1", false},
        {"1:2:3:4:5:6:7:8", true}, {"1:2:3:4::5:6:7", true},
        {"1::2::3", false}, {":", false}, {"", false}, {"192.168.1.5", false},
        {"server", false}, {"12345::1", false}, {"1:2:3:4:5:6:7:8:9", false},
        {"fe80::1 x", false}, {"fe80::1,2", false}, {"a\"b", false}, {"g", false},
        {"1:2:3:4:5:6:7::8", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(IsIPv6Address(text), expected) << "\"" << text << "\"";
}

TEST(ReplaceText, Cases) {
    // The last flag replaces every match when true and only the first when false. Scanning resumes
    // after the inserted text, so "aaa" only doubles, and ":::" gives ":Multi::". Matching is
    // case-sensitive, and an empty pattern changes nothing.
    EXPECT_EQ(ReplaceText("a::b::c", "::", ":Multi:", true), "a:Multi:b:Multi:c");
    EXPECT_EQ(ReplaceText("a::b::c", "::", ":Multi:", false), "a:Multi:b::c");
    EXPECT_EQ(ReplaceText(":::", "::", ":Multi:", true), ":Multi::");
    EXPECT_EQ(ReplaceText("aaa", "a", "aa", true), "aaaaaa");
    EXPECT_EQ(ReplaceText("abc", "x", "y", true), "abc");
    EXPECT_EQ(ReplaceText("abc", "b", "b", true), "abc");
    EXPECT_EQ(ReplaceText("abc", "B", "x", true), "abc");
    EXPECT_EQ(ReplaceText("abc", "", "x", true), "abc");
    EXPECT_EQ(ReplaceText("a,b,", ",", ":", true), "a:b:");
}

}  // namespace
