/*
 * Builds a small customer table once per process and lays a fresh copy of its files out for every
 * input, with one file replaced by the input. It then drives the table command and the query
 * engine over it. MakeTemplate runs the table command to create and fill the table, then keeps its
 * files in memory. LayOutCustomerTable copies them into a clean directory, and RunTableWithFile
 * overwrites the chosen file and calls the commands and Query in a fixed order.
 */
#include "table_harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/exception.h"
#include "db/engine/engine_settings.h"
#include "db/engine/record_image.h"
#include "db/engine/sql_query.h"
#include "db/engine/storage_session.h"
#include "fuzz_support.h"
#include "table_command.h"

namespace fuzz {
namespace {

constexpr const char* kTable = kCustomerTable;

// The command's output is collected and dropped; only its exit code comes back.
int Tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    return tabula_table::RunTableCommand(args, out, err);
}

// The files of the table as made: name -> bytes.
using FileSet = std::map<std::string, std::string>;

// Aborts when creating the table or any insert fails, because every later input starts from these
// files. Row values are given in field order, separated by "|". After the inserts, every file in
// the directory is read into the set by its name.
FileSet MakeTemplate() {
    const std::string directory = ScratchDirectory() + "template/";
    std::filesystem::create_directories(directory);
    if (Tool({"create", directory, kTable, "--field", "KLANTNUMMER:String:20", "--field", "BTWNUMMER:String:20",
              "--field", "SINDS:Date", "--field", "SALDO:BCD:0:2", "--field", "NR:AutoInc", "--field",
              "GEWIJZIGD:Timestamp", "--field", "TIJD:Time", "--field", "ACTIEF:Boolean", "--field",
              "BEDRAG:Float", "--field", "AANTAL:SmallInt", "--field", "OPMERKING:Memo"}) != 0)
        std::abort();
    for (const char* row : {"000123|NL001234567B01|2001-02-03|12.50||2007-01-02 10:11:12|10:11|True|1.5|3",
                            "000124|BE0123456789|1999-12-31|-3.25||||False|2e10|-7", "000125"})
        if (Tool({"insert", directory, kTable, row}) != 0) std::abort();
    FileSet files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The data, index and BLOB names are the table name plus the default settings' extension; the lock
// file has a name of its own without the table name. The abort after the switch is reached only
// for a value outside the enum.
std::string FileName(TableFile replaced) {
    const db::EngineSettings settings;
    switch (replaced) {
    case TableFile::Data: return kTable + settings.TableDataExtension;
    case TableFile::Index: return kTable + settings.TableIndexExtension;
    case TableFile::Blob: return kTable + settings.TableBlobExtension;
    case TableFile::Lock: return settings.LockFileName;
    }
    std::abort();
}

// The program's customer query and a wider one, each read to its end.
void Query(const std::string& directory) {
    for (const char* sql : {"SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL",
                            "SELECT DISTINCT * FROM WINKEL WHERE SALDO > 0 OR SINDS IS NULL ORDER BY BTWNUMMER"}) {
        try {
            db::TStorageSession session(db::EngineSettings{}, db::SessionSettings{});
            db::TQueryStatement query(session, "", directory);
            query.Prepare(sql);
            const db::QueryExecuteResult result = query.Execute();
            if (!result.Cursor) continue;
            result.Cursor->SetToBegin();
            for (int rows = 0; rows < 100000 && result.Cursor->GetNextRecord() == 0; ++rows) {
                for (const db::TFieldDefinition& field : result.Cursor->Fields())
                    (void)db::GetField(field, result.Cursor->Record());
            }
        } catch (const base::Exception&) {
        }
    }
}

}  // namespace

// The static template is made on the first call only. Errors from removing the old directory are
// ignored, so a missing directory is fine.
void LayOutCustomerTable(const std::string& directory) {
    static const FileSet files = MakeTemplate();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    std::filesystem::create_directories(directory);
    for (const auto& [name, bytes] : files) WriteFile(directory + name, bytes);
}

// The steps always run in this order, whatever each one returns. The second dump shows what the
// repair left, and the insert and delete then write to the repaired table before the final verify.
void RunTableWithFile(TableFile replaced, const std::uint8_t* data, std::size_t size) {
    const std::string directory = ScratchDirectory() + "werk/";
    LayOutCustomerTable(directory);
    WriteFile(directory + FileName(replaced), std::string_view(reinterpret_cast<const char*>(data), size));

    Tool({"dump", directory, kTable});
    Query(directory);
    Tool({"verify", directory, kTable});
    Tool({"repair", directory, kTable});
    Tool({"dump", directory, kTable});
    Tool({"insert", directory, kTable, "000126|NL999|2020-02-29|1.00"});
    Tool({"delete", directory, kTable, "1"});
    Tool({"verify", directory, kTable});
}

}  // namespace fuzz
