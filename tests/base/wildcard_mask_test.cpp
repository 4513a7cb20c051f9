/*
 * Tests wildcard mask matching through MatchesWildcardMask and TMask. A table of mask and text
 * pairs covers '*', '?', character sets with ranges and negation, and case folding that applies
 * only to a to z. Malformed masks must throw a message that gives the position of the fault. The
 * remaining tests cover a limit of thirty states after a star and a long text in which every '@'
 * has to be tried.
 */
#include <gtest/gtest.h>

#include "base/wildcard_mask.h"

using namespace base;

namespace {

// One row of the table: a mask, the text tried against it, and whether a match is expected.
struct MatchCase {
    const char* mask;
    const char* text;
    bool matches;
};

TEST(Mask, MatchCases) {
    const MatchCase cases[] = {
        {"*@*.*", "jan@example.be", true},
        {"*@*.*", "@.", true},
        {"*@*.*", "a@b.", true},
        {"*@*.*", "@b.c", true},
        {"*@*.*", "a@@b.c", true},
        {"*@*.*", "a.b@c@d.e", true},
        {"*@*.*", "A@B.C", true},
        {"*@*.*", "first.last@host", false},
        {"*@*.*", "no-at-sign.be", false},
        {"*@*.*", "", false},
        {"*@*.*", "   ", false},
        {"a?", "a", false},
        {"a?", "ab", true},
        {"*?", "", true},
        {"?", "", false},
        {"", "", true},
        {"", "x", false},
        {"abc", "ABC", true},
        {"a*c", "abbbc", true},
        {"a*c", "abbbcd", false},
        {"*a*a", "banana", true},
        {"[a-c]x", "Bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "bx", false},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "x", false},
        {"[c-a]", "b", false},
        {"[c-aq]", "Q", true},
        {"[xyz]*", "Zebra", true},
        {"*.txt", "notes.TXT", true},
        {"\xE9*", "\xE9t\xE9", true},
        {"\xE9", "\xC9", false},  // only a to z ignore case
    };
    // The text is passed first and the mask second; the streamed message names the failing row.
    for (const MatchCase& c : cases)
        EXPECT_EQ(MatchesWildcardMask(c.text, c.mask), c.matches) << "mask \"" << c.mask << "\" text \"" << c.text << "\"";
}

TEST(Mask, InvalidMasksNameTheirFault) {
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "'[]' is an invalid mask at (2)"},
        {"[!]", "'[!]' is an invalid mask at (3)"},
        {"[-a]", "'[-a]' is an invalid mask at (2)"},
        {"[abc", "'[abc' is an invalid mask at (5)"},
        {"x[a-", "'x[a-' is an invalid mask at (5)"},
    };
    for (const auto& [mask, message] : cases) {
        try {
            // Constructing a TMask compiles the mask, so a bad mask throws here; reaching the next
            // line means it was accepted.
            TMask compiled(mask);
            ADD_FAILURE() << "mask " << mask << " was accepted";
        } catch (const EMaskException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST(Mask, AtMostThirtyStatesAfterAStar) {
    std::string thirty, thirtyOne;
    // Thirty "*a" pairs reach the limit exactly, and one more pair must be refused.
    for (int i = 0; i < 30; ++i) thirty += "*a";
    thirtyOne = thirty + "*a";
    EXPECT_NO_THROW(TMask{thirty});
    EXPECT_TRUE(TMask(thirty).MatchText(std::string(30, 'a')));
    EXPECT_THROW(TMask{thirtyOne}, EMaskException);
    // The end of the text after a final "*" counts as well.
    EXPECT_THROW(TMask{thirty + "*"}, EMaskException);
    // A "?" not after a "*" adds a state without skip.
    EXPECT_NO_THROW(TMask{thirty + "?"});
}

TEST(Mask, EveryAtSignIsTriedBeforeGivingUp) {
    // Every "@" is a candidate for the first part; there is no "." after any of them.
    const std::string text = "x." + std::string(2000, '@');
    // With 2000 '@' characters and no '.' after any of them, no split works; appending a '.' lets
    // any '@' start the match.
    EXPECT_FALSE(MatchesWildcardMask(text, "*@*.*"));
    EXPECT_TRUE(MatchesWildcardMask(text + ".", "*@*.*"));
}

}  // namespace
