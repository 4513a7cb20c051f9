// Creating tables, the header checks made when they are opened, the free
// chain, encrypted tables, the index file, and verification and repair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "base/date_time.h"
#include "db/engine/data_directory.h"
#include "db/engine/field_text.h"
#include "db/engine/table_cursor.h"
#include "db/engine/table_verify.h"
#include "storage_test_support.h"

using namespace db;
using namespace storage_test;

namespace {

// Two strings of declared size 20 and one integer; the creation test expects this layout to give a
// record length of 80 and a data file of 512 + 3 * 768 bytes before the first record.
std::vector<TFieldDefinition> SampleFields() {
    return {Field("KLANTNUMMER", kTypeString, 0, 20), Field("BTWNUMMER", kTypeString, 0, 20),
            Field("AANTAL", kTypeInteger)};
}

// Builds one value per text, matched to the table's fields by position, so texts must not
// outnumber the fields. An empty text becomes a null field rather than an empty value: Row(t,
// {"N1", "", "100"}) leaves BTWNUMMER null.
std::vector<std::optional<std::string>> Row(const TDataTable& table, std::vector<std::string> texts) {
    std::vector<std::optional<std::string>> values;
    for (std::size_t i = 0; i < texts.size(); ++i)
        values.push_back(texts[i].empty() ? std::nullopt : FieldValueFromText(table.Data().Fields()[i], texts[i]));
    return values;
}

// Every live record of a table as "field|field|..." lines, in physical order.
std::vector<std::string> Dump(TStorageSession& session, const std::string& dir, const std::string& table) {
    // Opens through the directory alias "" that the fixture also uses, so Dump sees what the
    // fixture's session wrote once that session has closed the table.
    TTableCursor cursor(session, "", dir, table);
    std::vector<std::string> rows;
    // The loop reads a record only after Next reports one, so an empty table gives no rows and
    // deleted slots are skipped rather than printed.
    cursor.First();
    while (cursor.Next()) {
        std::string row;
        for (const auto& f : cursor.Fields()) {
            // Every field after the first is preceded by "|", even when the row is still empty
            // because earlier fields were null; a null middle field therefore still shows as an
            // empty place, as in "N2||200".
            if (!row.empty() || &f != &cursor.Fields().front()) row += "|";
            // A null field adds no text, which leaves only its separators in the row.
            if (auto v = GetField(f, cursor.Record())) row += FieldValueToText(f, *v);
        }
        rows.push_back(row);
    }
    return rows;
}

// Each test gets its own scratch directory and session. dir_ is declared before session_, so it is
// built first and destroyed last, and the session is gone before the directory is removed.
class TableFile : public ::testing::Test {
protected:
    TableFile() : session_(EngineSettings{}, SessionSettings{}) {}

    // Every fixture helper works on the table WINKEL in the directory opened under the alias "",
    // so tests patch WINKEL.dat and WINKEL.idx directly.
    void Create(TableCreateParams params = {}, std::vector<TFieldDefinition> fields = SampleFields()) {
        session_.OpenDirectory("", dir_.Path()).CreateTable("WINKEL", std::move(fields), params);
    }
    // Rows are numbered from 1 and written as "K<i>|B|<i>", which is what the Dump comparisons
    // later expect, e.g. Insert(2) gives "K1|B|1" and "K2|B|2". Closing the table before returning
    // makes the headers reach the files that tests then read byte by byte.
    void Insert(int count) {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        for (int i = 1; i <= count; ++i) t.InsertRecord(Row(t, {"K" + std::to_string(i), "B", std::to_string(i)}));
        d.CloseTable(t);
    }
    // Opens and closes the table in a fresh session; the engine error code, or 0.
    std::uint16_t OpenCode(EngineSettings settings = {}) {
        // A new session per call means nothing cached by session_ hides damage patched into the
        // files; the cursor is built and destroyed inside the lambda, so the table is closed again
        // before the next check.
        return ErrorCodeOf([&] {
            TStorageSession s(settings, SessionSettings{});
            TTableCursor cursor(s, "", dir_.Path(), "WINKEL");
        });
    }
    std::string DataFile() const { return dir_.File("WINKEL.dat"); }
    std::string IndexFile() const { return dir_.File("WINKEL.idx"); }

    ScratchDir dir_;
    TStorageSession session_;
};

TEST_F(TableFile, NewTableHoldsHeaderAndDefinitionsOnly) {
    Create();
    const auto bytes = ReadFileBytes(DataFile());
    // 512 header bytes plus one 768-byte definition per field: 512 + 3 * 768 = 2816, and with no
    // records the file ends where the first record would start.
    ASSERT_EQ(bytes.size(), 512u + 3 * 768);  // first record at 2816
    // Byte 8 holds the format version; other tests patch it to 5 for TABULA_OLDVERSION and to 7
    // for TABULA_BADSIGNATURE.
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(GetLE<std::int32_t>(&bytes[25]), 0);   // first free
    EXPECT_EQ(GetLE<std::int32_t>(&bytes[29]), 1);   // next record number
    EXPECT_EQ(GetLE<std::uint16_t>(&bytes[45]), 80);  // 25 + 22 + 22 + 5 = 74 -> 80
    EXPECT_EQ(GetLE<std::uint16_t>(&bytes[47]), 3);
    // 25088 = 512 + 32 * 768: a 512-byte header and 32 definition slots, with slot 0 at 512 for
    // the primary index, slots 1..30 for secondary indexes and slot 31 for the text indexing
    // parameters, as the later index tests address them.
    EXPECT_EQ(ReadFileBytes(IndexFile()).size(), 25088u);
    // The BLOB file is made only for tables with BLOB fields;
    // BlobFileIsThereOnlyForTablesWithBlobFields shows the other case.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("WINKEL.blb")));
    EXPECT_EQ(OpenCode(), 0);
}

// The header's last update is local time: with the zone five hours east of
// UTC, creating a table and writing its header both stamp UTC + 5 hours.
TEST_F(TableFile, LastUpdateIsLocalTime) {
    // The current zone is saved so it can be restored at the end; EXPECT_NEAR does not return on
    // failure, so the restore always runs.
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    ::setenv("TZ", "XYZ-5", 1);
    ::tzset();
    // The double at offset 63 is shifted by a fixed offset into the same day units as
    // base::NowUtc, where 5.0 / 24 is five hours and 1.0 / 1440 one minute.
    auto stamped = [&] { return GetLE<double>(&ReadFileBytes(DataFile())[63]) + 693594.0; };
    Create();
    EXPECT_NEAR(stamped(), base::NowUtc() + 5.0 / 24, 1.0 / 1440);  // within a minute
    // Zeroing the stamp proves that Insert writes it again rather than leaving the creation value
    // in place.
    PatchFile<double>(DataFile(), 63, 0.0);
    Insert(1);
    EXPECT_NEAR(stamped(), base::NowUtc() + 5.0 / 24, 1.0 / 1440);
    if (before) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST_F(TableFile, CreationChecksItsParametersInOrder) {
    // Each case breaks one rule and is otherwise as valid as the rules checked before it, so the
    // returned code shows which check comes first.
    auto code = [&](TableCreateParams p, std::vector<TFieldDefinition> fields) {
        return ErrorCodeOf([&] { session_.OpenDirectory("", dir_.Path()).CreateTable("T", fields, p); });
    };
    TableCreateParams encryptedBlank;
    encryptedBlank.Encrypted = true;
    encryptedBlank.Password = "   ";
    TableCreateParams badLocale;
    badLocale.LocaleId = 9999;
    TableCreateParams smallPage;
    smallPage.IndexPageSize = 1000;
    TableCreateParams bigBlock;
    bigBlock.BlobBlockSize = 70000;
    const auto ok = SampleFields();
    // The blank password is refused even though the field list is empty too, so the password is
    // checked before the fields; the bad locale likewise comes before the field count.
    EXPECT_EQ(code(encryptedBlank, {}), TABULA_INVALIDPASSWORD);
    EXPECT_EQ(code(badLocale, {}), TABULA_CANNOTLOADLDDRV);
    EXPECT_EQ(code({}, {}), TABULA_FLDLIMIT);
    EXPECT_EQ(code(smallPage, ok), TABULA_INDEXLIMIT);
    EXPECT_EQ(code(bigBlock, ok), TABULA_BLOBLIMIT);
    EXPECT_EQ(code({}, {Field("recordid", kTypeInteger)}), TABULA_INVALIDFIELDNAME);
    EXPECT_EQ(code({}, {Field("1st", kTypeInteger)}), TABULA_INVALIDFIELDNAME);
    // " a " differs from "A" only in case and surrounding spaces, and is refused as a field name.
    EXPECT_EQ(code({}, {Field("A", kTypeInteger), Field(" a ", kTypeDate)}), TABULA_INVALIDFIELDNAME);
    EXPECT_EQ(code({}, {Field("S", kTypeString, 0, 0)}), TABULA_INVALIDFLDTYPE);
    EXPECT_EQ(code({}, {Field("S", kTypeString, kSubtypeWideString, 257)}), TABULA_INVALIDFLDTYPE);
    TFieldDefinition badDefault = Field("D", kTypeDate);
    badDefault.SetDefaultText("yesterday");
    EXPECT_EQ(code({}, {badDefault}), TABULA_INVALIDVCHKSTRUCT);
    TFieldDefinition compressed = Field("I", kTypeInteger);
    compressed.SetCompression(1);
    EXPECT_EQ(code({}, {compressed}), TABULA_INVALIDFLDTYPE);
    // None of the failed creations leaves a data file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("T.dat")));
    EXPECT_EQ(code({}, ok), 0);
    // The same name a second time is refused, not overwritten.
    EXPECT_EQ(code({}, ok), TABULA_TABLEEXISTS);
}

TEST_F(TableFile, HeaderVersionAndSignatureChecks) {
    Create();
    EngineSettings changed;
    changed.EngineSignature = "ANDERS";
    // The engine's own signature is accepted whatever signature the session is set to.
    EXPECT_EQ(OpenCode(changed), 0);  // the default signature always opens
    PatchFile<std::uint8_t>(DataFile(), 8, 5);
    EXPECT_EQ(OpenCode(), TABULA_OLDVERSION);
    PatchFile<std::uint8_t>(DataFile(), 8, 7);
    // A version above the current one is reported as a signature error, not as a version error.
    EXPECT_EQ(OpenCode(), TABULA_BADSIGNATURE);
    PatchFile<std::uint8_t>(DataFile(), 8, 6);
    // Byte 9 holds a digest of the signature; a value that matches neither the default nor the
    // session's signature is refused.
    PatchFile<std::uint8_t>(DataFile(), 9, 0xAA);  // digest of neither signature
    EXPECT_EQ(OpenCode(), TABULA_BADSIGNATURE);
}

TEST_F(TableFile, TableWrittenWithAnotherSignatureNeedsThatSignature) {
    EngineSettings other;
    other.EngineSignature = "ANDERS";
    TStorageSession s(other, SessionSettings{});
    s.OpenDirectory("", dir_.Path()).CreateTable("WINKEL", SampleFields(), {});
    EXPECT_EQ(OpenCode(other), 0);
    // Unlike the default, a table stamped with another signature opens only under that same
    // signature.
    EXPECT_EQ(OpenCode(), TABULA_BADSIGNATURE);
}

TEST_F(TableFile, DeletedSlotsAreReusedLastDeletedFirst) {
    Create();
    Insert(8);
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    TDataTable& t = d.OpenTable("WINKEL", false);
    // Deleting 3 and then 7 leaves 7 at the head of the free chain, so inserts reuse 7 first, then
    // 3, and only then append record 9.
    t.DeleteRecord(3);
    t.DeleteRecord(7);
    // A slot already on the free chain, or one past the last record, is not found.
    EXPECT_EQ(ErrorCodeOf([&] { t.DeleteRecord(7); }), TABULA_RECNOTFOUND);
    EXPECT_EQ(ErrorCodeOf([&] { t.DeleteRecord(9); }), TABULA_RECNOTFOUND);
    const auto bytes = ReadFileBytes(DataFile());
    // Record n starts at 2816 + (n - 1) * 80, so record 7 is at first + 6 * length.
    const std::size_t first = 2816, length = 80;
    EXPECT_EQ(GetLE<std::int32_t>(&bytes[25]), 7);
    // A freed slot starts with 1 and holds the next free record number at its byte 1: record 7
    // links to 3, and record 3 links to 0, which ends the chain.
    EXPECT_EQ(bytes[first + 6 * length], 1);
    EXPECT_EQ(GetLE<std::int32_t>(&bytes[first + 6 * length + 1]), 3);
    EXPECT_EQ(GetLE<std::int32_t>(&bytes[first + 2 * length + 1]), 0);
    // The header at offset 41 counts live records: 8 inserted, 2 deleted, 6 left.
    EXPECT_EQ(GetLE<std::uint32_t>(&bytes[41]), 6u);  // logical count
    EXPECT_EQ(t.InsertRecord(Row(t, {"N1", "", "100"})), 7);
    EXPECT_EQ(t.InsertRecord(Row(t, {"N2", "", "200"})), 3);
    EXPECT_EQ(t.InsertRecord(Row(t, {"N3", "", "300"})), 9);
    d.CloseTable(t);
    const auto rows = Dump(session_, dir_.Path(), "WINKEL");
    // Dump lists slots in physical order, so rows[2] is record 3 and rows[6] is record 7, which
    // took N2 and N1 in last-deleted-first order.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[2], "N2||200");
    EXPECT_EQ(rows[6], "N1||100");
    EXPECT_EQ(rows[8], "N3||300");
}

TEST_F(TableFile, EncryptedTableNeedsItsPassword) {
    TableCreateParams p;
    p.Encrypted = true;
    p.Password = "geheim";
    // A separate session creates and fills the table so that the reader below starts with no
    // password except the one it is given.
    TStorageSession creator(EngineSettings{}, SessionSettings{});
    creator.AddPassword("geheim");
    creator.OpenDirectory("", dir_.Path()).CreateTable("WINKEL", SampleFields(), p);
    {
        TDataDirectory& d = creator.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        t.InsertRecord(Row(t, {"ZICHTBAAR", "NL123", "1"}));
        d.CloseTable(t);
    }
    const auto bytes = ReadFileBytes(DataFile());
    const std::string content(bytes.begin(), bytes.end());
    // Neither the record text nor the field names appear in plain form anywhere in the file, so
    // the definitions are encrypted as well as the records.
    EXPECT_EQ(content.find("ZICHTBAAR"), std::string::npos);
    EXPECT_EQ(content.find("KLANTNUMMER"), std::string::npos);

    TStorageSession reader(EngineSettings{}, SessionSettings{});
    reader.AddPassword("fout");
    auto open = [&] { TTableCursor c(reader, "", dir_.Path(), "WINKEL"); };
    // With a wrong password and no OnPassword callback, the open fails with a rights error.
    EXPECT_EQ(ErrorCodeOf(open), TABULA_NOTSUFFTABLERIGHTS);
    int asked = 0;
    // Once set, the callback is asked exactly once; it adds the right password and returns true,
    // and the open then succeeds.
    reader.OnPassword = [&] {
        ++asked;
        reader.AddPassword("geheim");
        return true;
    };
    EXPECT_EQ(ErrorCodeOf(open), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Dump(reader, dir_.Path(), "WINKEL"), std::vector<std::string>{"ZICHTBAAR|NL123|1"});
}

TEST_F(TableFile, MissingIndexFileIsRecreatedButAShortOneIsAnError) {
    Create();
    Insert(2);
    // Only the index file is removed; the data file and its two records stay.
    std::filesystem::remove(IndexFile());
    {
        TTableCursor cursor(session_, "", dir_.Path(), "WINKEL");
        cursor.First();
        EXPECT_TRUE(cursor.Next());
    }
    // The recreated file has the size of a new table's index file.
    EXPECT_EQ(ReadFileBytes(IndexFile()).size(), 25088u);
    EXPECT_EQ(OpenCode(), 0);  // the recreated file passes the checks

    // A file that exists but is too short is a read error, and the engine neither recreates nor
    // extends it.
    std::filesystem::resize_file(IndexFile(), 100);
    EXPECT_EQ(OpenCode(), TABULA_READERR);
    EXPECT_EQ(ReadFileBytes(IndexFile()).size(), 100u);  // never replaced
}

TEST_F(TableFile, IndexHeaderChecks) {
    Create();
    // Byte 33 counts the secondary indexes, which use slots 1..30, so 31 is more than the file can
    // hold.
    PatchFile<std::uint8_t>(IndexFile(), 33, 31);
    EXPECT_EQ(OpenCode(), TABULA_HEADERCORRUPT);
    PatchFile<std::uint8_t>(IndexFile(), 33, 0);
    // Offset 25 is the first free page; a new index file has no pages, so any nonzero value is
    // refused.
    PatchFile<std::int32_t>(IndexFile(), 25, 1);  // a free page in a file without pages
    EXPECT_EQ(OpenCode(), TABULA_HEADERCORRUPT);
    PatchFile<std::int32_t>(IndexFile(), 25, 0);
    // Key field numbers start at offset 259 of a definition; 9 is past the three fields of WINKEL.
    PatchFile<std::int16_t>(IndexFile(), 512 + 259, 9);  // primary key on a field that does not exist
    EXPECT_EQ(OpenCode(), TABULA_HEADERCORRUPT);
}

// Writes a secondary index definition into slot (1..30) of an index file
// image and counts it in the header.
void PutIndex(std::vector<std::uint8_t>& idx, std::size_t slot, const std::string& name,
              const std::vector<std::int16_t>& keys) {
    // Slot s starts at 512 + 768 * s and is cleared first, so nothing from an earlier definition
    // stays in it.
    std::uint8_t* d = &idx[512 + 768 * slot];
    std::fill(d, d + 768, 0);
    // 60 is the name limit that the "name too long" case below exceeds.
    PutShortString(d, 60, name);
    // Offset 130 holds the key field count and 259 onward the key field numbers as 16-bit values.
    d[130] = static_cast<std::uint8_t>(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) PutLE<std::int16_t>(d + 259 + 2 * k, keys[k]);
    // The header count only grows: writing slot 1 after slot 2 keeps the count at 2.
    idx[33] = std::max<std::uint8_t>(idx[33], static_cast<std::uint8_t>(slot));
}

// Every fault the open refuses in the index header and definitions is found
// by verify, and repair fixes it so that the table opens again.
TEST_F(TableFile, IndexFaultsAreFoundAndRepaired) {
    Create();
    Insert(2);
    // The good image adds two secondary indexes, OPNAAM on field 1 and OPBTW on fields 2 and 3, to
    // the file Create made.
    std::vector<std::uint8_t> good = ReadFileBytes(IndexFile());
    PutIndex(good, 1, "OPNAAM", {1});
    PutIndex(good, 2, "OPBTW", {2, 3});
    // The data file is saved too, because repair may rewrite it; each case starts from this copy.
    const std::vector<std::uint8_t> data = ReadFileBytes(DataFile());
    WriteFileBytes(IndexFile(), good);
    // The hand-written definitions must themselves open cleanly, or no case below would show
    // anything.
    ASSERT_EQ(OpenCode(), 0);
    auto slotName = [&](std::size_t slot) { return GetShortString(&ReadFileBytes(IndexFile())[512 + 768 * slot], 60); };
    const std::string fixed = ", error fixed";
    const struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::vector<std::string> found, repaired;
        std::function<void()> after;
    } cases[] = {
        {"free page", [](auto& i) { PutLE<std::int32_t>(&i[25], 5); },
         {"Invalid free index page pointer in header"}, {"Invalid free index page pointer in header" + fixed}, nullptr},
        {"name too long", [](auto& i) { PutIndex(i, 1, std::string(60, 'N'), {1}); i[512 + 768] = 61; },
         {"Invalid index name (too long) for index " + std::string(60, 'N')},
         {"Invalid index name (too long) for index " + std::string(60, 'N') + fixed},
         [&] { EXPECT_EQ(slotName(1), std::string(60, 'N')); }},
        {"first character", [](auto& i) { PutIndex(i, 1, "1NAAM", {1}); },
         {"Invalid index definition for index 1NAAM"}, {"Invalid index definition for index 1NAAM" + fixed},
         [&] { EXPECT_EQ(slotName(1), "_1NAAM"); }},
        {"duplicate name", [](auto& i) { PutIndex(i, 2, "opnaam", {2}); },
         {"Invalid index definition for index OPNAAM", "Invalid index definition for index opnaam"},
         {"Invalid index definition for index OPNAAM" + fixed}, [&] { EXPECT_EQ(slotName(1), "_1OPNAAM"); }},
        {"field number", [](auto& i) { PutIndex(i, 2, "OPBTW", {2, 9, 3}); },
         {"Invalid field number 9 in index OPBTW"},
         {"Invalid field number 9 in index OPBTW, error fixed and field 9 removed from index"}, nullptr},
        {"only key field", [](auto& i) { PutIndex(i, 1, "OPNAAM", {-7}); },
         {"Invalid field number -7 in index OPNAAM"},
         {"Invalid field number -7 in index OPNAAM, error fixed and index removed"},
         [&] {
             EXPECT_EQ(ReadFileBytes(IndexFile())[33], 1);  // OPBTW moved into slot 1
             EXPECT_EQ(slotName(1), "OPBTW");
         }},
        {"key field count", [](auto& i) { i[512 + 768 + 130] = 0; },
         {"Invalid key field count of 0 for index OPNAAM"},
         {"Invalid key field count of 0 for index OPNAAM, error fixed and index removed"}, nullptr},
        {"key size", [](auto& i) { PutIndex(i, 1, "OPNAAM", std::vector<std::int16_t>(70, 1)); },
         {"Invalid key size of 1540 for index OPNAAM"},
         {"Invalid key size of 1540 for index OPNAAM, error fixed and index removed"}, nullptr},
        {"root page", [](auto& i) { PutLE<std::int32_t>(&i[34 + 4 * 2], 3); },
         {"Invalid root page pointer for index OPBTW"}, {"Invalid root page pointer for index OPBTW" + fixed}, nullptr},
        {"data root page", [](auto& i) { PutLE<std::int32_t>(&i[162 + 4], -1); },
         {"Invalid data root page pointer for index OPNAAM"},
         {"Invalid data root page pointer for index OPNAAM" + fixed}, nullptr},
        {"primary index", [](auto& i) { i[512] = 3; },
         {"Invalid primary index definition"}, {"Invalid primary index definition" + fixed}, nullptr},
        {"text parameters", [](auto& i) { i[512 + 768 * 31 + 5] = 'X'; },
         {"Invalid or corrupt text indexing parameters in index"},
         {"Invalid or corrupt text indexing parameters in index" + fixed}, nullptr},
        {"text index page", [](auto& i) { PutLE<std::int32_t>(&i[34 + 4 * 31], 2); },
         {"Invalid or corrupt text indexing parameters in index"},
         {"Invalid or corrupt text indexing parameters in index" + fixed}, nullptr},
    };
    for (const Case& c : cases) {
        // Both files are reset each round so that one case's repair never carries into the next.
        WriteFileBytes(DataFile(), data);
        std::vector<std::uint8_t> damaged = good;
        c.damage(damaged);
        WriteFileBytes(IndexFile(), damaged);
        EXPECT_EQ(OpenCode(), TABULA_HEADERCORRUPT) << c.what;
        std::vector<std::string> log;
        auto collect = [&](const std::string& m) { log.push_back(m); };
        // Verification without repair only reports faults and returns false; with repair it
        // reports the same faults with their outcome and still returns false, because faults were
        // found.
        EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect)) << c.what;
        EXPECT_EQ(log, c.found) << c.what;
        log.clear();
        EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, collect)) << c.what;
        EXPECT_EQ(log, c.repaired) << c.what;
        // After repair the table must open, and a second verification must find nothing left to
        // report.
        EXPECT_EQ(OpenCode(), 0) << c.what;
        log.clear();
        EXPECT_TRUE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect)) << c.what;
        EXPECT_TRUE(log.empty()) << c.what;
        if (c.after) c.after();
    }

    // A page size no table is made with is damage in the data header: no key
    // fits, and repair keeps the indexes rather than remove them all.
    WriteFileBytes(DataFile(), data);
    WriteFileBytes(IndexFile(), good);
    // Offset 59 of the data header holds the index page size; 16 is too small for any key.
    PatchFile<std::uint32_t>(DataFile(), 59, 16);
    std::vector<std::string> log;
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, [&](const std::string& m) { log.push_back(m); }));
    // 5 is the primary key, 22 is KLANTNUMMER alone and 27 = 22 + 5 is BTWNUMMER with AANTAL; none
    // can be fixed.
    EXPECT_EQ(log, (std::vector<std::string>{"Invalid key size of 5 for index , error cannot be fixed",
                                             "Invalid key size of 22 for index OPNAAM, error cannot be fixed",
                                             "Invalid key size of 27 for index OPBTW, error cannot be fixed"}));
    // Repair leaves the index file byte for byte as it was, rather than removing the indexes.
    EXPECT_EQ(ReadFileBytes(IndexFile()), good);
}

// The index page size comes from the data header as any 32-bit number; the
// key size check takes it as it is (a third of the usable size) rather than
// overflow on the largest values.
TEST_F(TableFile, LargestIndexPageSizesAreCheckedWithoutOverflow) {
    Create();
    Insert(2);
    // The first value is the smallest with the top bit set and the last is the largest multiple of
    // 8; each would go wrong if multiplied or cast to a signed 32-bit value.
    for (const std::uint32_t size : {0x80000000u, 0x80000008u, 0xFFFFFFF8u}) {
        PatchFile<std::uint32_t>(DataFile(), 59, size);
        EXPECT_EQ(OpenCode(), 0) << size;
        // The records stay readable whatever the page size, so a large size does not refuse the
        // table.
        EXPECT_EQ(Dump(session_, dir_.Path(), "WINKEL").size(), 2u) << size;
    }
}

// Change counters are only compared for change by other processes: at the
// largest value they wrap round to the smallest, on inserts, deletes and
// repairs, in the data, index and BLOB headers alike.
TEST_F(TableFile, ChangeCountersWrapRoundAtTheLargestValue) {
    Create({}, {Field("NAAM", kTypeString, 0, 10), Field("NOTITIE", kTypeBlob, kSubtypeMemo)});
    const std::string blob = dir_.File("WINKEL.blb");
    // The change counter is the signed 32-bit value at offset 0 of each file.
    auto counter = [](const std::string& file) { return GetLE<std::int32_t>(ReadFileBytes(file).data()); };
    auto wrapped = [&](const std::string& file) {
        const std::int32_t c = counter(file);
        // For a negative c, c - INT32_MIN is between 0 and INT32_MAX, so the distance past the
        // wrap is found without overflow; below 4 allows a write or two after INT32_MAX.
        return c < 0 && c - INT32_MIN < 4;  // a write or two past the wrap
    };
    auto change = [&](const std::function<void(TDataTable&)>& what) {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        what(t);
        d.CloseTable(t);
    };
    PatchFile<std::int32_t>(DataFile(), 0, INT32_MAX);
    // The memo is null, so only the data file has to change.
    change([](TDataTable& t) { t.InsertRecord({std::string("EEN"), std::nullopt}); });
    EXPECT_TRUE(wrapped(DataFile())) << counter(DataFile());
    PatchFile<std::int32_t>(DataFile(), 0, INT32_MAX);
    change([](TDataTable& t) { t.DeleteRecord(1); });
    EXPECT_TRUE(wrapped(DataFile())) << counter(DataFile());

    // Repair writes each header that needed a fix.
    for (const std::string& file : {DataFile(), IndexFile(), blob}) PatchFile<std::int32_t>(file, 0, INT32_MAX);
    // Root page 1000 is past the end of the index file, so repair must rewrite the index header.
    PatchFile<std::int32_t>(IndexFile(), 34, 1000);  // primary root page past the end
    PatchFile<std::int32_t>(blob, 29, 7);           // physical BLOB block count
    // No callback is given; repair still runs and returns false because it found faults.
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, nullptr));
    for (const std::string& file : {DataFile(), IndexFile(), blob}) EXPECT_TRUE(wrapped(file)) << file << " " << counter(file);
    EXPECT_EQ(OpenCode(), 0);
}

TEST_F(TableFile, BadHeadersAndTruncatedFilesGiveTheirErrors) {
    Create();
    Insert(3);
    const auto good = ReadFileBytes(DataFile());
    // Each case damages one thing in a fresh copy of the good file and expects one engine code.
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::uint16_t code;
    } cases[] = {
        {"truncated header", [&] { std::filesystem::resize_file(DataFile(), 100); }, TABULA_READERR},
        {"truncated definitions", [&] { std::filesystem::resize_file(DataFile(), 1000); }, TABULA_READERR},
        {"field count above 1024", [&] { PatchFile<std::uint16_t>(DataFile(), 47, 60000); }, TABULA_HEADERCORRUPT},
        {"field count larger than the file", [&] { PatchFile<std::uint16_t>(DataFile(), 47, 1000); }, TABULA_READERR},
        {"overlapping fields", [&] { PatchFile<std::uint16_t>(DataFile(), 512 + 768 + 172, 25); }, TABULA_HEADERCORRUPT},
        {"record length", [&] { PatchFile<std::uint16_t>(DataFile(), 45, 88); }, TABULA_HEADERCORRUPT},
        {"next record number", [&] { PatchFile<std::int32_t>(DataFile(), 29, 1000000); }, TABULA_HEADERCORRUPT},
        {"free chain past the end", [&] { PatchFile<std::int32_t>(DataFile(), 25, 4); }, TABULA_HEADERCORRUPT},
        {"negative free chain", [&] { PatchFile<std::int32_t>(DataFile(), 25, -1); }, TABULA_HEADERCORRUPT},
        {"field number", [&] { PatchFile<std::uint16_t>(DataFile(), 512 + 768, 7); }, TABULA_HEADERCORRUPT},
        {"unknown type", [&] { PatchFile<std::uint8_t>(DataFile(), 512 + 164, 0); }, TABULA_HEADERCORRUPT},
        {"locale not installed", [&] { PatchFile<std::uint32_t>(DataFile(), 189, 1041); }, TABULA_CANNOTLOADLDDRV},
        {"decimals on a string", [&] { PatchFile<std::uint8_t>(DataFile(), 512 + 168, 2); }, TABULA_HEADERCORRUPT},
    };
    for (const Case& c : cases) {
        WriteFileBytes(DataFile(), good);
        c.damage();
        EXPECT_EQ(OpenCode(), c.code) << c.what;
    }
    // A BCD field may hold its precision in its declared size.
    WriteFileBytes(DataFile(), good);
    EXPECT_EQ(OpenCode(), 0);
}

TEST_F(TableFile, BcdPrecisionInDeclaredSizeStillOpens) {
    Create({}, {Field("BEDRAG", kTypeBCD, 0, 0, 2)});
    // Offset 166 holds the declared size; 18 is taken as the BCD precision and is not refused.
    PatchFile<std::uint16_t>(DataFile(), 512 + 166, 18);
    EXPECT_EQ(OpenCode(), 0);
    std::vector<std::string> log;
    EXPECT_TRUE(VerifyTable(session_, dir_.Path(), "WINKEL", false, [&](const std::string& m) { log.push_back(m); }));
}

TEST_F(TableFile, FreeChainThatLoopsIsRefusedNotFollowed) {
    Create();
    Insert(3);
    {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        // Record 2 becomes the only free slot, with a link of 0 and the header's first free set to
        // 2.
        t.DeleteRecord(2);
        d.CloseTable(t);
    }
    // Following this link would visit record 2 forever; verification stops at it and reports one
    // message.
    PatchFile<std::int32_t>(DataFile(), 2816 + 80 + 1, 2);  // record 2 links to itself
    std::vector<std::string> log;
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", false, [&](const std::string& m) { log.push_back(m); }));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Invalid free record chain at physical record #2");
    TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
    TDataTable& t = d.OpenTable("WINKEL", false);
    // Inserting would take the head of the chain, and the engine refuses the looping chain instead
    // of following it.
    EXPECT_EQ(ErrorCodeOf([&] { t.InsertRecord(Row(t, {"X", "", ""})); }), TABULA_FILECORRUPT);
    PatchFile<std::int32_t>(DataFile(), 2816 + 80 + 1, 0);
    // Only the low byte of the first free number is patched; the other bytes are 0, so the header
    // now names live record 1.
    PatchFile<std::uint8_t>(DataFile(), 25, 1);  // first free names a live record
    EXPECT_EQ(ErrorCodeOf([&] { t.InsertRecord(Row(t, {"X", "", ""})); }), TABULA_FILECORRUPT);
    d.CloseTable(t);
}

TEST_F(TableFile, RecordAreaTenBytesTooLongIsReportedAndRepaired) {
    Create();
    Insert(2);
    // Ten bytes past two whole 80-byte records cannot be a record.
    AppendBytes(DataFile(), 10);
    EXPECT_EQ(OpenCode(), TABULA_HEADERCORRUPT);
    std::vector<std::string> log;
    auto collect = [&](const std::string& m) { log.push_back(m); };
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect));
    EXPECT_EQ(log, std::vector<std::string>{"Physical records not aligned on even record size boundaries"});
    log.clear();
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, collect));
    EXPECT_EQ(log, std::vector<std::string>{"Physical records not aligned on even record size boundaries, error fixed"});
    // Repair cuts the file back to whole records: 2816 + 2 * 80.
    EXPECT_EQ(ReadFileBytes(DataFile()).size(), 2816u + 2 * 80);
    EXPECT_EQ(OpenCode(), 0);
    log.clear();
    EXPECT_TRUE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect));
    EXPECT_TRUE(log.empty());
}

// A damaged record length sizes nothing: verification reports it without
// reading records through it, and repair takes the length from the layout.
TEST_F(TableFile, DamagedRecordLengthIsReportedNotUsed) {
    Create();
    Insert(2);
    const auto good = ReadFileBytes(DataFile());
    const std::string length = "Invalid physical record length in table header";
    const struct {
        std::uint16_t stored;
        std::vector<std::string> found;
    } cases[] = {
        {0, {length}},
        {8, {length, "Physical record count not correct"}},
        {16, {length, "Physical record count not correct"}},
        {24, {length, "Physical records not aligned on even record size boundaries", "Physical record count not correct"}},
        {88, {length, "Physical records not aligned on even record size boundaries", "Physical record count not correct"}},
    };
    for (const auto& c : cases) {
        WriteFileBytes(DataFile(), good);
        PatchFile<std::uint16_t>(DataFile(), 45, c.stored);
        std::vector<std::string> log;
        auto collect = [&](const std::string& m) { log.push_back(m); };
        EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect)) << c.stored;
        EXPECT_EQ(log, c.found) << c.stored;
        log.clear();
        EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, collect)) << c.stored;
        // Repair reports only the length, because it recomputes the length from the layout before
        // reading records, and the two records then read back unchanged.
        EXPECT_EQ(log, std::vector<std::string>{length + ", error fixed"}) << c.stored;
        EXPECT_EQ(OpenCode(), 0) << c.stored;
        EXPECT_EQ(Dump(session_, dir_.Path(), "WINKEL"), (std::vector<std::string>{"K1|B|1", "K2|B|2"}));
    }
}

// Writers of the format disagree on the stored width (offset 169), so it is
// recomputed from type, subtype and size: open, verify and repair agree.
TEST_F(TableFile, StoredFieldWidthIsRecomputed) {
    Create();
    Insert(2);
    const auto good = ReadFileBytes(DataFile());
    const struct {
        int field;
        std::uint16_t stored, computed;
    } cases[] = {{0, 0, 21}, {0, 99, 21}, {1, 20, 21}, {2, 8, 4}, {2, 65535, 4}};
    for (const auto& c : cases) {
        WriteFileBytes(DataFile(), good);
        const std::size_t at = 512 + 768 * c.field + 169;
        PatchFile<std::uint16_t>(DataFile(), at, c.stored);
        EXPECT_EQ(OpenCode(), 0) << c.stored;
        EXPECT_EQ(Dump(session_, dir_.Path(), "WINKEL"), (std::vector<std::string>{"K1|B|1", "K2|B|2"}));
        std::vector<std::string> log;
        auto collect = [&](const std::string& m) { log.push_back(m); };
        EXPECT_TRUE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect)) << c.stored;
        // A wrong stored width is neither an error nor logged, yet repair writes the computed
        // width back.
        EXPECT_TRUE(VerifyTable(session_, dir_.Path(), "WINKEL", true, collect)) << c.stored;
        EXPECT_TRUE(log.empty()) << c.stored;
        EXPECT_EQ(GetLE<std::uint16_t>(&ReadFileBytes(DataFile())[at]), c.computed);  // repair stores it
    }
}

TEST_F(TableFile, VerificationMessagesForFieldsAndRecords) {
    Create();
    Insert(2);
    // Byte 3 is the first character of the first name, after the field number and the name length
    // byte.
    PatchFile<std::uint8_t>(DataFile(), 512 + 3, '9');             // name "9LANTNUMMER"
    // Moving BTWNUMMER to 30 puts it inside KLANTNUMMER's bytes.
    PatchFile<std::uint16_t>(DataFile(), 512 + 768 + 172, 30);     // offset of field 2
    // Byte 30 of record 1 lies in its KLANTNUMMER text; the record is otherwise left as written.
    PatchFile<std::uint8_t>(DataFile(), 2816 + 30, 'Q');           // record 1 changed under its hash
    std::vector<std::string> log;
    VerifyTable(session_, dir_.Path(), "WINKEL", false, [&](const std::string& m) { log.push_back(m); });
    // Messages come in the order names, offsets, then records.
    const std::vector<std::string> expected = {
        "Invalid field name (first character) for field 9LANTNUMMER in table header",
        "Invalid field offset for field BTWNUMMER in table header",
        "Checksum for physical record #1 is invalid",
    };
    EXPECT_EQ(log, expected);
}

// Each header rule: whether opening refuses the table, what verification
// reports, and what repair reports (a repaired table that verifies clean
// opens again). Fields: KLANTNUMMER at 512, BTWNUMMER at 1280, AANTAL at 2048.
TEST_F(TableFile, HeaderRulesRefuseOpenReportAndRepair) {
    Create();
    Insert(2);
    const auto good = ReadFileBytes(DataFile());
    // Writes a length byte and then the text, leaving any bytes after the text as they were.
    auto patchText = [&](std::size_t offset, const std::string& text) {
        std::vector<std::uint8_t> bytes = ReadFileBytes(DataFile());
        bytes[offset] = static_cast<std::uint8_t>(text.size());
        std::memcpy(&bytes[offset + 1], text.data(), text.size());
        WriteFileBytes(DataFile(), bytes);
    };
    const std::string h = " in table header";
    const std::string fixed = h + ", error fixed";
    // With the length byte set to 61, the reported name is the 11 letters followed by 49 zero
    // bytes: 60 characters.
    const std::string name60 = "KLANTNUMMER" + std::string(49, '\0');
    const struct {
        const char* what;
        std::function<void()> damage;
        std::vector<std::string> verified, repaired;
    } cases[] = {
        {"blank name", [&] { PatchFile<std::uint8_t>(DataFile(), 512 + 2, 0); },
         {"Invalid field name (blank) for field # 1" + h, "Invalid field name (first character) for field " + h},
         {"Invalid field name (blank) for field # 1" + fixed}},
        {"name too long", [&] { PatchFile<std::uint8_t>(DataFile(), 512 + 2, 61); },
         {"Invalid field name (too long) for field " + name60 + h},
         {"Invalid field name (too long) for field " + name60 + fixed}},
        {"duplicate name", [&] { patchText(1280 + 2, "klantnummer"); },
         {"Invalid field name (duplicate) for field KLANTNUMMER" + h,
          "Invalid field name (duplicate) for field klantnummer" + h},
         {"Invalid field name (duplicate) for field KLANTNUMMER" + fixed}},
        {"unknown type", [&] { PatchFile<std::uint8_t>(DataFile(), 2048 + 164, 0); },
         {"Invalid field data type (Unknown) for field AANTAL" + h, "Invalid physical record length in table header"},
         {"Invalid field data type (Unknown) for field AANTAL" + h + ", error cannot be fixed",
          "Invalid physical record length in table header, error fixed",
          "Physical records not aligned on even record size boundaries, error fixed",
          // the records, now read with the shorter length
          "Checksum for physical record #1 is invalid, error fixed", "Record ID 0 for physical record #2 is invalid",
          "Checksum for physical record #2 is invalid, error fixed"}},
        {"string too long", [&] { PatchFile<std::uint16_t>(DataFile(), 512 + 166, 600); },
         {"Invalid field length for field KLANTNUMMER" + h + " (600)", "Invalid field offset for field BTWNUMMER" + h,
          "Invalid field offset for field AANTAL" + h, "Invalid physical record length in table header"},
         {"Invalid field length for field KLANTNUMMER" + h + " (600), error fixed",
          "Invalid field offset for field BTWNUMMER" + fixed, "Invalid field offset for field AANTAL" + fixed,
          "Invalid physical record length in table header, error fixed",
          "Physical records not aligned on even record size boundaries, error fixed",
          "Physical record count not correct, error fixed"}},
        {"size of an integer", [&] { PatchFile<std::uint16_t>(DataFile(), 2048 + 166, 4); },
         {"Invalid field length for field AANTAL" + h}, {"Invalid field length for field AANTAL" + fixed}},
        {"default value", [&] { patchText(2048 + 378, "x"); },
         {"Invalid default value for field AANTAL" + h}, {"Invalid default value for field AANTAL" + fixed}},
        {"maximum value", [&] { patchText(2048 + 277, "1,5"); },
         {"Invalid maximum value for field AANTAL" + h}, {"Invalid maximum value for field AANTAL" + fixed}},
        {"decimals", [&] { PatchFile<std::uint8_t>(DataFile(), 512 + 168, 2); },
         {"Invalid field decimals for field KLANTNUMMER" + h}, {"Invalid field decimals for field KLANTNUMMER" + fixed}},
        {"slot offset", [&] { PatchFile<std::uint16_t>(DataFile(), 2048 + 172, 70); },
         {"Invalid field offset for field AANTAL" + h}, {"Invalid field offset for field AANTAL" + fixed}},
        {"field number", [&] { PatchFile<std::uint16_t>(DataFile(), 1280, 7); },
         {"Invalid field number for field BTWNUMMER" + h}, {"Invalid field number for field BTWNUMMER" + fixed}},
        {"record count", [&] { PatchFile<std::int32_t>(DataFile(), 29, 9); },
         {"Physical record count not correct"}, {"Physical record count not correct, error fixed"}},
        {"free record", [&] { PatchFile<std::int32_t>(DataFile(), 25, 3); },
         {"Invalid next free record pointer", "Invalid free record chain at physical record #3"},
         {"Invalid next free record pointer, error fixed"}},
    };
    for (const auto& c : cases) {
        WriteFileBytes(DataFile(), good);
        c.damage();
        EXPECT_EQ(OpenCode(), TABULA_HEADERCORRUPT) << c.what;
        std::vector<std::string> log;
        auto collect = [&](const std::string& m) { log.push_back(m); };
        EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect)) << c.what;
        EXPECT_EQ(log, c.verified) << c.what;
        log.clear();
        EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, collect)) << c.what;
        EXPECT_EQ(log, c.repaired) << c.what;
        log.clear();
        // A case whose repair cannot fix everything, such as the unknown type, need not open
        // afterwards.
        if (VerifyTable(session_, dir_.Path(), "WINKEL", false, collect)) {
            EXPECT_EQ(OpenCode(), 0) << c.what;
        }
    }
}

// A string of declared size 0 is reported but cannot be repaired; opening
// does not refuse it.
TEST_F(TableFile, StringOfSizeZeroOpensButIsReported) {
    // NAAM is the third field, so its definition is at 512 + 2 * 768.
    Create({}, {Field("A", kTypeInteger), Field("B", kTypeSmallInt), Field("NAAM", kTypeString, 0, 3)});
    PatchFile<std::uint16_t>(DataFile(), 512 + 2 * 768 + 166, 0);
    EXPECT_EQ(OpenCode(), 0);
    std::vector<std::string> log;
    auto collect = [&](const std::string& m) { log.push_back(m); };
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", false, collect));
    // Both runs append to the same log, giving the report and then the repair outcome.
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, collect));
    const std::vector<std::string> expected = {
        "Invalid field length for field NAAM in table header (0)",
        "Invalid field length for field NAAM in table header (0), error cannot be fixed"};
    EXPECT_EQ(log, expected);
}

TEST_F(TableFile, BlobFileIsThereOnlyForTablesWithBlobFields) {
    Create({}, {Field("NAAM", kTypeString, 0, 10), Field("NOTITIE", kTypeBlob, kSubtypeMemo)});
    const std::string blob = dir_.File("WINKEL.blb");
    // A BLOB file holds only its 512-byte header until a block is written.
    EXPECT_EQ(ReadFileBytes(blob).size(), 512u);
    EXPECT_EQ(OpenCode(), 0);
    // Offset 25 is the first free block, and a new BLOB file has no blocks, so 3 is refused.
    PatchFile<std::int32_t>(blob, 25, 3);  // a free block in a file without blocks
    EXPECT_EQ(OpenCode(), TABULA_HEADERCORRUPT);
    PatchFile<std::int32_t>(blob, 25, 0);
    // The BLOB header's version byte is checked the same way as the data file's.
    PatchFile<std::uint8_t>(blob, 8, 5);
    EXPECT_EQ(OpenCode(), TABULA_OLDVERSION);
    PatchFile<std::uint8_t>(blob, 8, 6);
    // A BLOB reference past the BLOB file's blocks.
    {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        const std::int32_t block = 5;
        // The four bytes of the number 5 are stored as the memo value, so the record refers to a
        // block the BLOB file does not have.
        t.InsertRecord({std::string("MET"), std::string(reinterpret_cast<const char*>(&block), 4)});
        d.CloseTable(t);
    }
    std::vector<std::string> log;
    EXPECT_FALSE(VerifyTable(session_, dir_.Path(), "WINKEL", true, [&](const std::string& m) { log.push_back(m); }));
    EXPECT_EQ(log, std::vector<std::string>{"Invalid BLOB offset into BLOB file for physical record #1, error fixed"});
    log.clear();
    EXPECT_TRUE(VerifyTable(session_, dir_.Path(), "WINKEL", false, [&](const std::string& m) { log.push_back(m); }));
    std::filesystem::remove(blob);
    // With BLOB fields declared, a missing BLOB file is an error rather than being made again.
    EXPECT_EQ(OpenCode(), TABULA_OSENOENT);
}

// Random damage to the headers, definitions and records: every outcome is
// either success or an engine error, never a crash, a hang or another failure.
TEST_F(TableFile, DamagedFilesGiveEngineErrorsOnly) {
    Create({}, {Field("NAAM", kTypeString, 0, 12), Field("BEDRAG", kTypeBCD, 0, 0, 2), Field("MEMO", kTypeBlob, kSubtypeMemo),
                Field("DATUM", kTypeDate)});
    // Opens and closes the table without adding rows.
    Insert(0);
    {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        for (int i = 0; i < 20; ++i) t.InsertRecord(Row(t, {"N" + std::to_string(i), "1.5", "", "2020-01-01"}));
        t.DeleteRecord(4);
        t.DeleteRecord(9);
        d.CloseTable(t);
    }
    // The lock file is damaged too, since opening reads it as well.
    const std::string files[] = {DataFile(), IndexFile(), dir_.File("WINKEL.blb"), dir_.File("tabula.lck")};
    std::vector<std::vector<std::uint8_t>> originals;
    for (const auto& f : files) originals.push_back(ReadFileBytes(f));
    // A fixed seed makes every run damage the same bytes, so a failing round can be repeated.
    std::mt19937 random(20240229);
    int engineErrors = 0;
    for (int round = 0; round < 300; ++round) {
        // Three rounds in four damage the data file; the fourth picks any of the four files.
        const std::size_t which = round % 4 == 3 ? random() % 4 : 0;
        std::vector<std::uint8_t> bytes = originals[which];
        // In the other files the damage stays within the first 1400 bytes, where their headers and
        // first definitions lie.
        const std::size_t limit = which == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), 1400);
        for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k)
            bytes[random() % limit] = static_cast<std::uint8_t>(random());
        WriteFileBytes(files[which], bytes);
        try {
            TStorageSession s(EngineSettings{}, SessionSettings{});
            {
                TTableCursor cursor(s, "", dir_.Path(), "WINKEL");
                cursor.First();
                // At most 100 records are read, so a damaged chain cannot keep the test itself
                // running.
                for (int n = 0; n < 100 && cursor.Next(); ++n) {
                    for (const auto& f : cursor.Fields())
                        if (auto v = GetField(f, cursor.Record())) FieldValueToText(f, *v);
                }
                // An insert exercises the free chain and the headers as well as reads.
                cursor.Table().InsertRecord(Row(cursor.Table(), {"X", "", "", ""}));
            }
            VerifyTable(s, dir_.Path(), "WINKEL", false, nullptr);
        } catch (const ETabulaEngineError&) {
            // Any other exception, or a crash, fails the test.
            ++engineErrors;
        }
        // All four files are restored so damage never builds up across rounds.
        for (std::size_t i = 0; i < 4; ++i) WriteFileBytes(files[i], originals[i]);
    }
    // At least one round must have been refused, or the damage never reached anything checked.
    EXPECT_GT(engineErrors, 0);
}

// Random damage to the header, the definitions, the records and the index
// file: verification and repair never crash, and a table that verification
// calls clean opens (a locale that is not installed is no damage it looks for).
TEST_F(TableFile, VerificationAgreesWithOpenOnDamagedFiles) {
    Create({}, {Field("NAAM", kTypeString, 0, 12), Field("BEDRAG", kTypeBCD, 0, 0, 2), Field("DATUM", kTypeDate)});
    Insert(0);
    {
        TDataDirectory& d = session_.OpenDirectory("", dir_.Path());
        TDataTable& t = d.OpenTable("WINKEL", false);
        for (int i = 0; i < 6; ++i) t.InsertRecord(Row(t, {"N" + std::to_string(i), "1.5", "2020-01-01"}));
        t.DeleteRecord(2);
        d.CloseTable(t);
    }
    const std::string files[] = {DataFile(), IndexFile()};
    const std::vector<std::uint8_t> originals[] = {ReadFileBytes(DataFile()), ReadFileBytes(IndexFile())};
    auto verifiedClean = [&](bool repair) {
        try {
            return VerifyTable(session_, dir_.Path(), "WINKEL", repair, nullptr);
        } catch (const ETabulaEngineError&) {
            return false;
        }
    };
    std::mt19937 random(20261213);
    int clean = 0;
    for (int round = 0; round < 300; ++round) {
        // Every third round damages the index file, the others the data file.
        const std::size_t which = round % 3 == 2 ? 1 : 0;
        std::vector<std::uint8_t> bytes = originals[which];
        // Index damage is kept to the header and the first two definition slots, the primary and
        // OPNAAM.
        const std::size_t limit = which == 0 ? bytes.size() : 512 + 768 * 2;
        for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k)
            bytes[random() % limit] = static_cast<std::uint8_t>(random());
        WriteFileBytes(files[which], bytes);
        for (const bool repair : {false, true}) {
            // For repair, a round counts as clean if the repair run verifies clean or, after it, a
            // plain verification does; the short-circuit runs the repair before that second check.
            // A thrown engine error counts as not clean.
            if (!verifiedClean(repair) && !(repair && verifiedClean(false))) continue;
            ++clean;
            const std::uint16_t code = OpenCode();
            // A locale not installed is refused at open but not reported by verification, so it is
            // allowed here.
            EXPECT_TRUE(code == 0 || code == TABULA_CANNOTLOADLDDRV) << "round " << round << ": " << code;
        }
        for (std::size_t i = 0; i < 2; ++i) WriteFileBytes(files[i], originals[i]);
    }
    EXPECT_GT(clean, 0);
}

TEST(TableErrors, OperatingSystemErrorsMapToEngineErrors) {
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {2, TABULA_OSENOENT},  {3, TABULA_OSENOENT},  {4, TABULA_OSEMFILE},   {5, TABULA_OSEACCES},
        {32, TABULA_OSEACCES}, {65, TABULA_OSEACCES}, {183, TABULA_OSEACCES}, {6, TABULA_OSEBADF},
        {8, TABULA_OSENOMEM},  {14, TABULA_OSENOMEM}, {15, TABULA_OSENODEV},  {17, TABULA_OSENOTSAM},
        {1117, TABULA_OSUNKNOWN},
    };
    // Each operating system error number maps to one engine code, several to the same one; 1117
    // has no mapping and gives TABULA_OSUNKNOWN.
    for (const auto& [windows, engine] : cases) EXPECT_EQ(EngineErrorForFileError(windows), engine) << windows;
    try {
        // The operating system error number is passed on and appears in the message.
        RaiseTableError(TABULA_OSUNKNOWN, TableErrorSite{"WINKEL", "/data/GLOBAL/"}, 1117);
    } catch (const ETabulaEngineError& e) {
        EXPECT_EQ(e.Message(),
                  "TABULA Engine Error # 11047 An unknown operating system error 1117 occurred with the table or "
                  "backup file 'WINKEL'");
        // The directory in the error context loses the trailing slash it was given with.
        EXPECT_EQ(e.ContextDatabase, "/data/GLOBAL");
    }
}

}  // namespace
