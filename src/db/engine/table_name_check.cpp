/*
 * Rejects table names that could point outside the database directory, and raises a table error
 * for them before anything is opened.
 */
#include "db/engine/table_name_check.h"

#include "base/text.h"
#include "db/engine/table_errors.h"

namespace db {

bool IsTableOfDatabase(std::string_view tableName) {
    if (base::Trim(tableName).empty()) return false;
    // Length 4 puts the zero byte into the rejected set instead of ending it.
    return tableName.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos &&
           tableName.find("..") == std::string_view::npos;
}

void RequireTableOfDatabase(const std::string& tableName, const std::string& directory) {
    if (!IsTableOfDatabase(tableName))
        RaiseTableError(TABULA_OSENOENT, TableErrorSite{tableName, directory});
}

}  // namespace db
