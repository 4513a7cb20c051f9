// Field widths, slot offsets, getting and setting fields, the record hash
// and the canonical text forms.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "db/engine/field_text.h"
#include "db/engine/record_image.h"
#include "db/engine/table_cipher.h"
#include "storage_test_support.h"

using namespace db;
using storage_test::ErrorCodeOf;
using storage_test::Field;

// The single string's slot starts at offset 25 and takes 11 bytes, ending at 36. The expected
// unrounded end is 37, and LayoutFields returns a record length of 40.
TEST(RecordLayout, OneStringOfTenGivesSlot25Width11Length40) {
    FieldList fields{Field("NAAM", kTypeString, 0, 10)};
    // ComputePhysicalWidth runs on every field before LayoutFields, here and in each layout of
    // this file.
    fields[0].ComputePhysicalWidth();
    EXPECT_EQ(LayoutFields(fields, "T"), 40);
    EXPECT_EQ(fields[0].SlotOffset(), 25);
    EXPECT_EQ(fields[0].PhysicalWidth(), 11);
    EXPECT_EQ(UnroundedRecordEnd(fields), 37);
}

// The table pins the widths. Plain, fixed-char and guid strings take their size plus one, and wide
// strings twice their size plus one. Bytes and var bytes take exactly their size. The other types
// have a fixed width whatever the size, such as 4 for a date and 34 for BCD.
TEST(RecordLayout, PhysicalWidthPerType) {
    struct Case {
        std::uint8_t type, subtype;
        int size, width;
    } cases[] = {
        {kTypeString, 0, 20, 21},        {kTypeString, kSubtypeFixedChar, 5, 6},
        {kTypeString, kSubtypeWideString, 10, 21}, {kTypeString, kSubtypeGuid, 38, 39},
        {kTypeDate, 0, 0, 4},            {kTypeBlob, kSubtypeMemo, 0, 8},
        {kTypeBoolean, 0, 0, 2},         {kTypeSmallInt, 0, 0, 2},
        {kTypeInteger, kSubtypeAutoInc, 0, 4}, {kTypeFloat, kSubtypeCurrency, 0, 8},
        {kTypeBCD, 0, 0, 34},            {kTypeBytes, 0, 7, 7},
        {kTypeTime, 0, 0, 4},            {kTypeTimestamp, 0, 0, 8},
        {kTypeWord, 0, 0, 2},            {kTypeVarBytes, 0, 9, 9},
        {kTypeLargeInt, 0, 0, 8},
    };
    // FieldTypeName labels a failing case, since the widths alone do not show which type failed.
    for (const Case& c : cases)
        EXPECT_EQ(PhysicalWidthOf(c.type, c.subtype, c.size), c.width) << FieldTypeName(c.type, c.subtype);
}

// 129 blob fields fail the layout and 128 pass, so the blob limit admits exactly 128. ErrorCodeOf
// gives 0 when the call throws nothing.
TEST(RecordLayout, LimitsOnBlobCountAndRecordLength) {
    FieldList blobs;
    for (int i = 0; i < 129; ++i) blobs.push_back(Field("B" + std::to_string(i), kTypeBlob));
    for (auto& f : blobs) f.ComputePhysicalWidth();
    EXPECT_EQ(ErrorCodeOf([&] { LayoutFields(blobs, "T"); }), TABULA_BLOBLIMIT);
    blobs.pop_back();
    EXPECT_EQ(ErrorCodeOf([&] { LayoutFields(blobs, "T"); }), 0);

    // 127 strings of 512 (513 + 1 bytes each) reach past 65 535.
    FieldList wide;
    // At 514 bytes a field, 128 such strings need 65 792 bytes, past 65 535, so the layout fails
    // with the record-too-big error.
    for (int i = 0; i < 128; ++i) wide.push_back(Field("S" + std::to_string(i), kTypeString, 0, 512));
    for (auto& f : wide) f.ComputePhysicalWidth();
    EXPECT_EQ(ErrorCodeOf([&] { LayoutFields(wide, "T"); }), TABULA_RECTOOBIG);
}

// The fixture holds one field of each kind the tests set: a string of 5, a fixed-char of 6, a
// date, a boolean, a blob and a string of 10 with char case 2. The tests index them 0 to 5 and
// share one zeroed record buffer of the laid-out length.
class RecordFields : public ::testing::Test {
protected:
    void SetUp() override {
        fields_ = {Field("S", kTypeString, 0, 5), Field("FC", kTypeString, kSubtypeFixedChar, 6),
                   Field("D", kTypeDate), Field("B", kTypeBoolean), Field("BL", kTypeBlob),
                   Field("UP", kTypeString, 0, 10)};
        // Char case 2 is what makes field 5 store upper case, as the last string case checks. It
        // is set before the widths and the layout are computed.
        fields_[5].SetCharCase(2);
        for (auto& f : fields_) f.ComputePhysicalWidth();
        length_ = LayoutFields(fields_, "T");
        record_.assign(static_cast<std::size_t>(length_), 0);
    }
    // GetField yields the field's data bytes, or nullopt for null. Text turns present data into
    // canonical text, so a null field compares equal to nullopt in the cases.
    std::optional<std::string> Text(int i) {
        const auto v = GetField(fields_[i], record_.data());
        return v ? std::optional<std::string>(FieldValueToText(fields_[i], *v)) : std::nullopt;
    }
    FieldList fields_;
    int length_ = 0;
    std::vector<std::uint8_t> record_;
};

TEST_F(RecordFields, StringsAreTrimmedCutCasedAndEmptyIsNull) {
    struct Case {
        int field;
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {0, "abc   ", "abc"},     // trailing blanks go
        {0, "   ", std::nullopt},  // three blanks: nothing left, stored as null
        {0, "", std::nullopt},
        {0, "abcdefgh", "abcde"},  // cut to the declared size
        {1, "ab  ", "ab  "},       // FixedChar keeps its blanks
        {5, "stra\xDF" "e \xE9", "STRA\xDF" "E \xC9"},  // Windows-1252 letters, upper-cased
    };
    // The cases run in order on the same record, and each overwrites what the previous case wrote
    // to that field. So every expectation checks only the latest store.
    for (const Case& c : cases) {
        SetField(fields_[c.field], record_.data(), c.in);
        EXPECT_EQ(Text(c.field), c.out) << "'" << c.in << "'";
    }
    // Field 0 last held "abcde"; setting it to null leaves 0 in the first byte of its slot.
    SetField(fields_[0], record_.data(), std::nullopt);
    EXPECT_EQ(record_[fields_[0].SlotOffset()], 0);
}

// SetField takes data bytes, not text. A date takes a 4-byte day number, so day 1 reads as the
// first possible date and day 693594 as 1899-12-30.
TEST_F(RecordFields, DatesBooleansAndBlobReferences) {
    const std::int32_t one = 1, epoch = 693594;
    SetField(fields_[2], record_.data(), std::string(reinterpret_cast<const char*>(&one), 4));
    EXPECT_EQ(Text(2), "0001-01-01");
    SetField(fields_[2], record_.data(), std::string(reinterpret_cast<const char*>(&epoch), 4));
    EXPECT_EQ(Text(2), "1899-12-30");

    // A slot holding 7 reads as true; setting 7 stores 1.
    record_[fields_[3].SlotOffset()] = 1;
    record_[fields_[3].SlotOffset() + 1] = 7;
    EXPECT_EQ(Text(3), "True");
    const std::uint16_t seven = 7;
    // Through SetField the same 7 is narrowed, so the second slot byte holds 1, not 7.
    SetField(fields_[3], record_.data(), std::string(reinterpret_cast<const char*>(&seven), 2));
    EXPECT_EQ(record_[fields_[3].SlotOffset() + 1], 1);

    // A blob field holds a 4-byte reference. Block 12 reads back as 4 bytes, while an all-zero
    // reference reads as null.
    const std::int32_t block = 12;
    SetField(fields_[4], record_.data(), std::string(reinterpret_cast<const char*>(&block), 4));
    EXPECT_EQ(GetField(fields_[4], record_.data())->size(), 4u);
    SetField(fields_[4], record_.data(), std::string(4, '\0'));
    EXPECT_FALSE(GetField(fields_[4], record_.data()).has_value());
}

// RecordHash is given the whole record buffer and its size. Changing only the blob reference keeps
// the hash, while changing one character of the string field changes it.
TEST_F(RecordFields, HashLeavesBlobReferencesOut) {
    SetField(fields_[0], record_.data(), std::string("abc"));
    const Digest before = RecordHash(fields_, record_.data(), record_.size());
    const std::int32_t block = 99;
    SetField(fields_[4], record_.data(), std::string(reinterpret_cast<const char*>(&block), 4));
    EXPECT_EQ(RecordHash(fields_, record_.data(), record_.size()), before);
    SetField(fields_[0], record_.data(), std::string("abd"));
    EXPECT_NE(RecordHash(fields_, record_.data(), record_.size()), before);
}

// Lookup ignores case. RecordID and RecordHash, in any spelling, resolve to the pseudo-field
// numbers even though the list holds a real field named "recordid". Ordinary names match
// regardless of case, Windows-1252 accented letters included, and an unknown name gives nullptr.
TEST(RecordLayout, PseudoFieldsResolveInAnyCase) {
    FieldList fields{Field("recordid", kTypeString, 0, 4), Field("Naam", kTypeString, 0, 4)};
    for (const char* name : {"RecordID", "RECORDID", "recordId"}) EXPECT_EQ(FindField(fields, name)->Number(), kRecordIdField);
    EXPECT_EQ(FindField(fields, "recordHASH")->Number(), kRecordHashField);
    EXPECT_EQ(FindField(fields, "NAAM"), &fields[1]);
    FieldList accented{Field("Stra\xDF" "e", kTypeString, 0, 4), Field("caf\xE9", kTypeString, 0, 4)};
    EXPECT_EQ(FindField(accented, "CAF\xC9"), &accented[1]);
    EXPECT_EQ(FindField(fields, "other"), nullptr);
}

// Each case parses text into field data and prints it back. The output is the canonical form and
// need not match the input. 12-hour times turn into 24-hour ones (12:00 AM gives 00:00), and a
// date-only timestamp gains 00:00. Booleans match any case. BCD rounds to the field's decimals,
// away from zero at the half: 12.345 gives 12.35 and -0.00005 gives -0.0001. The extremes of the
// integer types come back unchanged.
TEST(FieldText, CanonicalFormsRoundTrip) {
    struct Case {
        std::uint8_t type, subtype;
        int decimals;
        std::string in, out;
    } cases[] = {
        {kTypeTime, 0, 0, "13:05", "13:05"},
        {kTypeTime, 0, 0, "13:05:07", "13:05:07"},
        {kTypeTime, 0, 0, "13:05:00.250", "13:05"},  // milliseconds show only with seconds
        {kTypeTime, 0, 0, "13:05:07.5", "13:05:07.5"},
        {kTypeTime, 0, 0, "01:05 PM", "13:05"},
        {kTypeTime, 0, 0, "12:00 AM", "00:00"},
        {kTypeTimestamp, 0, 0, "2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {kTypeTimestamp, 0, 0, "2024-02-29", "2024-02-29 00:00"},
        {kTypeBoolean, 0, 0, "tRuE", "True"},
        {kTypeSmallInt, 0, 0, "-32768", "-32768"},
        {kTypeLargeInt, 0, 0, "-9223372036854775808", "-9223372036854775808"},
        {kTypeFloat, 0, 0, "0.1", "0.1"},
        {kTypeFloat, 0, 0, "1e20", "1e+20"},
        {kTypeBCD, 0, 2, "12.345", "12.35"},
        {kTypeBCD, 0, 4, "-0.00005", "-0.0001"},
        {kTypeBCD, 0, 0, "99999999999999999999", "99999999999999999999"},
        {kTypeBytes, 0, 0, "00FF10", "00FF10"},
    };
    for (const Case& c : cases) {
        // Only bytes fields need a size: 3, to hold the three bytes of 00FF10. The other types
        // have fixed widths, and decimals matter to BCD alone.
        TFieldDefinition f = Field("F", c.type, c.subtype, c.type == kTypeBytes ? 3 : 0, c.decimals);
        f.ComputePhysicalWidth();
        // ASSERT stops the test at the first text that fails to parse, before *data would read an
        // empty optional.
        const auto data = FieldValueFromText(f, c.in);
        ASSERT_TRUE(data.has_value()) << c.in;
        EXPECT_EQ(FieldValueToText(f, *data), c.out) << c.in;
    }
}

// Wide strings are UTF-16: Windows-1252 text converts by the code page, and a
// character the code page lacks (a surrogate pair counts as one) reads as "?".
TEST(FieldText, WideStringsConvertByTheCodePage) {
    // Ten characters give a width of 21 bytes, two per UTF-16 code unit plus one, as in the width
    // table.
    TFieldDefinition f = Field("W", kTypeString, kSubtypeWideString, 10);
    f.ComputePhysicalWidth();
    // These pairs convert both ways, from text to little-endian UTF-16 and back. A byte the code
    // page leaves unassigned maps to the code point with the same number.
    const std::pair<std::string, std::string> both[] = {
        {"\x80", std::string("\xAC\x20", 2)},                  // euro sign, U+20AC
        {"caf\xE9", std::string("c\0a\0f\0\xE9\0", 8)},        // U+00E9
        {"\x9C\x8A", std::string("\x53\x01\x60\x01", 4)},      // U+0153, U+0160
        {"\x81", std::string("\x81\x00", 2)},                  // unassigned byte keeps its C1 code point
    };
    for (const auto& [text, wide] : both) {
        EXPECT_EQ(FieldValueFromText(f, text), wide) << text;
        EXPECT_EQ(FieldValueToText(f, wide), text) << text;
    }
    // These convert only from UTF-16 to text. "?" stands for any character that cannot be mapped,
    // so it cannot convert back to that character. A zero code unit ends the text, so nothing
    // after it shows.
    const std::pair<std::string, std::string> readOnly[] = {
        // U+4E2D, U+00E9, U+20AC, "x", U+1F600 (a surrogate pair), then the end
        {std::string("\x2D\x4E\xE9\x00\xAC\x20x\x00\x3D\xD8\x00\xDE\0\0", 14), "?\xE9\x80x?"},
        {std::string("\x00\xDC" "a\x00", 4), "?a"},  // a lone low surrogate
        {std::string("\x3D\xD8", 2), "?"},        // a high surrogate at the end
    };
    for (const auto& [wide, text] : readOnly) EXPECT_EQ(FieldValueToText(f, wide), text);

    // Through a record: stored as UTF-16 and read back.
    FieldList fields{f};
    // The record is sized by LayoutFields on the single wide field. The euro sign's code unit sits
    // at bytes 26 and 27, low byte first, and the text's trailing blanks are gone when it reads
    // back.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(LayoutFields(fields, "T")), 0);
    SetField(fields[0], record.data(), FieldValueFromText(fields[0], "\x80uro  "));
    EXPECT_EQ(record[26], 0xAC);
    EXPECT_EQ(record[27], 0x20);
    EXPECT_EQ(FieldValueToText(fields[0], *GetField(fields[0], record.data())), "\x80uro");
}

// Day numbers outside 0001-01-01 .. 9999-12-31 are no dates.
TEST(FieldText, ImpossibleDayNumbersReadAsTheErrorMarker) {
    // Days 1 and 3652059 are the last valid days at each end. Zero, negatives, 3652060 and the
    // int32 extremes all print kInvalidDateText.
    const TFieldDefinition date = Field("D", kTypeDate);
    const struct {
        std::int32_t day;
        std::string text;
    } dates[] = {{1, "0001-01-01"}, {3652059, "9999-12-31"}, {0, kInvalidDateText}, {-5, kInvalidDateText},
                 {3652060, kInvalidDateText}, {INT32_MAX, kInvalidDateText}, {INT32_MIN, kInvalidDateText}};
    for (const auto& c : dates)
        EXPECT_EQ(FieldValueToText(date, std::string(reinterpret_cast<const char*>(&c.day), 4)), c.text) << c.day;
    // A timestamp is a double of milliseconds on the same day numbering. 693594.5 days times 86
    // 400 000 is noon on 1899-12-30, and one millisecond before day 3652060 is still 9999-12-31
    // 23:59:59.999. Negatives, ±1e300, NaN and the infinities give the marker.
    const TFieldDefinition stamp = Field("TS", kTypeTimestamp);
    const struct {
        double value;
        std::string text;
    } stamps[] = {{693594.5 * 86400000.0, "1899-12-30 12:00"}, {-86400000.0, kInvalidDateText},
                  {1e300, kInvalidDateText}, {-1e300, kInvalidDateText}, {std::nan(""), kInvalidDateText},
                  {HUGE_VAL, kInvalidDateText}, {-HUGE_VAL, kInvalidDateText},
                  {3652060 * 86400000.0 - 1, "9999-12-31 23:59:59.999"}};
    for (const auto& c : stamps)
        EXPECT_EQ(FieldValueToText(stamp, std::string(reinterpret_cast<const char*>(&c.value), 8)), c.text) << c.value;
}

// ValidateValueText gets the text, the type and 0. For a date, empty text and CURRENT_DATE in any
// case pass; for a timestamp, CURRENT_TIME and a bare time pass; for a string, any text passes. An
// impossible date, CURRENT_DATE for a time, any blob text, yes for a boolean, trailing junk in an
// integer, 2147483648 for an integer, -1 for a word and any unknown type all fail.
TEST(FieldText, ValidationOfMinimumMaximumAndDefaultTexts) {
    struct Case {
        std::uint8_t type;
        std::string text;
        bool valid;
    } cases[] = {
        {kTypeDate, "", true},           {kTypeDate, "current_date", true},
        {kTypeDate, "2023-02-29", false}, {kTypeTime, "CURRENT_DATE", false},
        {kTypeTimestamp, "CURRENT_TIME", true}, {kTypeTimestamp, "10:00", true},
        {kTypeBlob, "x", false},         {kTypeBoolean, "yes", false},
        {kTypeInteger, "12a", false},    {kTypeInteger, "2147483648", false},
        {kTypeWord, "-1", false},        {kTypeString, "anything", true},
        {kTypeUnknown, "1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidateValueText(c.text, c.type, 0), c.valid) << int(c.type) << " " << c.text;
}

// Enciphering the 20-byte buffer covers two 8-byte blocks and leaves the last 4 bytes as they
// were. The first block of zeros gives E(0) only if the chain starts from zero.
TEST(TableCipher, StandardBlowfishInCbcWithAFreshChainPerBuffer) {
    // A 16-byte all-zero key schedules like the 8-byte zero key of the
    // published Blowfish test vectors: E(0) = 4EF997456198DD78.
    TableCipher cipher(Digest{});
    std::uint8_t buffer[20] = {};
    cipher.Encipher(buffer, sizeof buffer);
    const std::uint8_t expected[8] = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
    EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
    // Second block chains on the first; the 4-byte tail stays plain.
    std::uint8_t chained[8];
    std::memcpy(chained, expected, 8);
    // In this fresh call E(0) is the first plain block, so the result is E(E(0) xor 0). The
    // buffer's second block is E(E(0) xor 0) as well, and the two match because this call starts
    // its chain from zero again.
    cipher.Encipher(chained, 8);
    EXPECT_EQ(std::memcmp(buffer + 8, chained, 8), 0);
    EXPECT_EQ(buffer[16] | buffer[17] | buffer[18] | buffer[19], 0);
    // Deciphering all 20 bytes, tail included, gives back only zeros.
    cipher.Decipher(buffer, sizeof buffer);
    for (std::uint8_t b : buffer) EXPECT_EQ(b, 0);

    // The two passwords differ only in the case of their first letter, and the check value tells
    // them apart.
    const TablePassword right("geheim"), wrong("Geheim");
    const Digest check = PasswordCheckValue(right);
    EXPECT_TRUE(PasswordMatches(right, check));
    EXPECT_FALSE(PasswordMatches(wrong, check));
}
