// The verify and repair operations of a table: header and field
// definitions, every record, the free chain, the index and BLOB files.
#pragma once

#include <string>

#include "db/engine/table_data_file.h"

namespace db {

class TStorageSession;

// Opens the table's files without the strict open checks (exclusively for
// a repair), reports each problem to log, and with repair fixes what can be
// fixed. True when nothing was wrong.
bool VerifyTable(TStorageSession& session, const std::string& directory, const std::string& tableName, bool repair,
                 const VerifyLog& log);

}  // namespace db
