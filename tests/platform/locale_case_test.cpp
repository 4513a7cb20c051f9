#include "platform/locale_case.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(LocaleCase, Windows1252LettersWithAccentsChangeCase) {
    const struct {
        std::string lower, upper;
    } cases[] = {
        {"abc xyz 019", "ABC XYZ 019"},
        {"caf\xE9 \xE0\xF1\xFE", "CAF\xC9 \xC0\xD1\xDE"},   // é à ñ þ
        {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},             // š œ ž ÿ
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiUpperCase(c.lower), c.upper) << c.lower;
        EXPECT_EQ(AnsiLowerCase(c.upper), c.lower) << c.upper;
    }
    // No case partner: sharp s, the division and multiplication signs, the euro sign.
    EXPECT_EQ(AnsiUpperCase("\xDF\xF7\xD7\x80"), "\xDF\xF7\xD7\x80");
    EXPECT_EQ(AnsiLowerCase("\xDF\xF7\xD7\x80"), "\xDF\xF7\xD7\x80");
    EXPECT_EQ(AnsiUpperCase(""), "");
}

TEST(LocaleCase, NoLocaleAndTheWesternLocalesAreInstalled) {
    for (const std::uint32_t locale : {0u, 1033u, 1043u, 2067u, 1031u, 1036u}) EXPECT_TRUE(IsLocaleInstalled(locale)) << locale;
}

}  // namespace
}  // namespace platform
