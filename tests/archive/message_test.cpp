/*
 * Checks the message catalogue: built-in US texts by number, the fallback for missing numbers,
 * formatting with arguments, and language selection by code or locale number. It also covers
 * carried language tables encoded as message blocks, the block decoder's refusal of size
 * mismatches, oversized data and string tables numbered 0, and LZSS round trips.
 */
#include <gtest/gtest.h>

#include "archive/lzss.h"
#include "archive/message_block.h"
#include "archive/zip_messages.h"

namespace archive {
namespace {

TEST(ArchiveMessages, BuiltInTextsKeepBlanksAndLineBreaks) {
    TZipMessages messages;
    // Texts must keep leading and trailing blanks and CRLF breaks exactly as stored.
    EXPECT_EQ(messages.Text(10105), "Copying: ");
    EXPECT_EQ(messages.Text(10108), " Busy, Please wait");
    EXPECT_EQ(messages.Text(10202), "Unknown error in List() function\r\n");
    EXPECT_EQ(messages.Text(10104), "Error - passwords do NOT match\r\nPassword ignored");
    EXPECT_EQ(messages.Text(11036), "This archive is not a valid Zip archive");
    EXPECT_EQ(messages.Text(11603), "System error: %d");
    EXPECT_EQ(messages.Text(10101), "Fatal Error in DLL: abort exception");
    ASSERT_NE(BuiltInMessages(), nullptr);
    EXPECT_EQ(BuiltInMessages()->LanguageId, 1033);
    EXPECT_EQ(BuiltInMessages()->Name, "US");
    EXPECT_EQ(BuiltInMessages()->Messages.size(), 186u);
}

TEST(ArchiveMessages, MissingNumbersAndFormatting) {
    TZipMessages messages;
    // LoadText gives an empty string for an unknown number, while Text substitutes a message
    // naming the missing number.
    EXPECT_EQ(messages.LoadText(99), "");
    EXPECT_EQ(messages.Text(99), "Resource missing for 99");
    EXPECT_EQ(messages.Format(10650, {"/opt/VESTARO07/ZipLib179.dll"}), "Failed to load /opt/VESTARO07/ZipLib179.dll");
    EXPECT_EQ(messages.Format(11034, {3, 7}), "Please insert disk volume 3 of 7");
    EXPECT_EQ(messages.Format(10126, {"a.txt", 2}), "Skipped a.txt 2");
    EXPECT_EQ(messages.Format(10125, {42}), " Unknown error 42");
}

TEST(ArchiveMessages, EveryLanguageStaysOnTheBuiltInTable) {
    // With no carried tables, every selection, valid or not, leaves the built-in text in force.
    for (const char* language : {"NL", "nl", " NL", "1043", "*", "US", "", "1033", "x"}) {
        TZipMessages messages;
        messages.SelectLanguage(language);
        EXPECT_FALSE(messages.HasLanguageTable()) << language;
        EXPECT_EQ(messages.Text(10102), "Error - no zip file specified!") << language;
    }
}

TEST(ArchiveMessages, LanguageCodesAndLocaleNumbers) {
    struct Case {
        const char* given;
        const char* code;
        int locale;
    };
    // " nl_be!x" gives the code NL_BE. "1043" and "*" give locale 1043 with no code. "70000",
    // "9NL" and "u" yield neither.
    for (const Case& c : {Case{" nl_be!x", "NL_BE", 0}, Case{"1043", "", 1043}, Case{"*", "", 1043},
                          Case{"70000", "", 0}, Case{"9NL", "", 0}, Case{"u", "", 0}}) {
        TZipMessages messages;
        messages.SelectLanguage(c.given);
        EXPECT_EQ(messages.LanguageCode(), c.code) << c.given;
        EXPECT_EQ(messages.LocaleId(), c.locale) << c.given;
    }
}

TEST(ArchiveMessages, CarriedLanguageTableFoundByNameOrLocale) {
    const auto dutch = EncodeMessageBlock(1043, "NL", {{10102, "Fout - geen zipbestand opgegeven!"}});
    // 1043 is 1024 + 19, so a match on the low 10 bits finds the Dutch table for "19" too.
    for (const char* language : {"nl", "1043", "19"}) {  // 19 = 1043 in its low 10 bits
        TZipMessages messages({dutch});
        messages.SelectLanguage(language);
        EXPECT_TRUE(messages.HasLanguageTable()) << language;
        EXPECT_EQ(messages.Text(10102), "Fout - geen zipbestand opgegeven!");
        EXPECT_EQ(messages.Text(10109), "not Active");  // missing there: the built-in text
    }
    TZipMessages messages({dutch});
    messages.SelectLanguage("DE");
    EXPECT_FALSE(messages.HasLanguageTable());
}

TEST(ArchiveMessages, StoredTableSizeChecks) {
    const MessageMap map{{1, "one"}, {17, "seventeen seventeen seventeen"}, {40000, "far"}};
    auto block = EncodeMessageBlock(1033, "US", map);
    auto decoded = DecodeMessageBlock(block.data(), block.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Messages, map);

    // The announced uncompressed size sits after the 2+2+2 header and the name.
    auto wrongSize = block;
    // The language, stored size and name length take 2+2+2 bytes and "US" takes 2 more, so byte 8
    // is the low byte of the announced plain size; flipping its low bit makes it disagree with the
    // decoded length.
    wrongSize[8] ^= 1;
    EXPECT_FALSE(DecodeMessageBlock(wrongSize.data(), wrongSize.size()));
    auto truncated = block;
    // With one byte short, the packed data no longer decodes to the announced size.
    truncated.resize(block.size() - 1);
    EXPECT_FALSE(DecodeMessageBlock(truncated.data(), truncated.size()));

    // 50000 bytes or more uncompressed is refused even when the sizes agree.
    MessageMap big;
    // Texts are stored as 16-bit characters, so 400 texts of 64 characters need 51200 bytes, past
    // the 50000 limit.
    for (int i = 0; i < 400; ++i) big[i] = std::string(64, static_cast<char>('a' + i % 26));
    auto bigBlock = EncodeMessageBlock(1033, "US", big);
    EXPECT_FALSE(DecodeMessageBlock(bigBlock.data(), bigBlock.size()));
}

// String tables are numbered from 1 (table n holds messages 16n-16 .. 16n-1):
// a stored table numbered 0 is damaged, and would give negative numbers.
TEST(ArchiveMessages, StringTableNumberedZeroIsRefused) {
    auto put16 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto blockWithTable = [&put16](std::uint16_t table) {
        std::vector<std::uint8_t> res;
        auto put32 = [&](std::uint32_t v) { put16(res, v & 0xFFFF), put16(res, v >> 16); };
        // Resource data size: 2 for the length plus 6 for three characters, and 2 for each of the
        // 15 empty slots, making 38.
        put32(2 + 6 + 15 * 2);  // data: one text of 3 characters, 15 empty ones
        put32(32);
        // Type ordinal 6 (string table), then the name ordinal, which is the table number under
        // test.
        for (std::uint32_t v : {0xFFFFu, 6u, 0xFFFFu, std::uint32_t{table}}) put16(res, v);
        // Data version, memory flags, language 1033, version and characteristics.
        put32(0), put16(res, 0x1030), put16(res, 1033), put32(0), put32(0);
        // Slot 0 holds length 3 and then 'a', 'b', 'c'; the other 15 slots have length 0.
        for (std::uint32_t v : {3u, std::uint32_t{'a'}, std::uint32_t{'b'}, std::uint32_t{'c'}}) put16(res, v);
        for (int i = 0; i < 15; ++i) put16(res, 0);
        const std::vector<std::uint8_t> packed = LzssEncode(res);
        // Language, stored size, an empty name, then the plain size and the packed bytes.
        std::vector<std::uint8_t> block;
        // The stored size counts the packed bytes plus the 4-byte plain size that follows the
        // name.
        put16(block, 1033), put16(block, static_cast<std::uint32_t>(packed.size() + 4)), put16(block, 0);
        put16(block, static_cast<std::uint32_t>(res.size())), put16(block, 0);
        for (std::uint8_t b : packed) block.push_back(b);
        return block;
    };
    const auto first = blockWithTable(1);
    const auto decoded = DecodeMessageBlock(first.data(), first.size());
    ASSERT_TRUE(decoded);
    // Table 1, slot 0 becomes message 16·1 − 16 = 0.
    EXPECT_EQ(decoded->Messages, (MessageMap{{0, "abc"}}));
    const auto zero = blockWithTable(0);
    EXPECT_FALSE(DecodeMessageBlock(zero.data(), zero.size()));
}

TEST(ArchiveMessages, LzssRoundTripWithLongRunsAndFarReferences) {
    std::vector<std::uint8_t> plain;
    // Varied bytes with little repetition, so most of them must go out as literals.
    for (int i = 0; i < 9000; ++i) plain.push_back(static_cast<std::uint8_t>((i * 7919) % 251));
    plain.insert(plain.end(), 300, 'x');
    plain.insert(plain.end(), plain.begin() + 100, plain.begin() + 2000);  // a repeat from far back
    const auto packed = LzssEncode(plain);
    EXPECT_LT(packed.size(), plain.size());
    EXPECT_EQ(LzssDecode(packed.data(), packed.size()), plain);
    // Flag byte 0: eight references; one reference to ring 4080..4082 (initially zero).
    const std::uint8_t refs[] = {0x00, 0xF0, 0xF0};
    // The decoder stops when the input runs out after the first reference; the remaining seven
    // flagged items are never read.
    EXPECT_EQ(LzssDecode(refs, sizeof refs), std::vector<std::uint8_t>(3, 0));
}

}  // namespace
}  // namespace archive
