// Telling a table of a database from a name that reaches elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace db {

// True when the name can only stand for a table in the database's own
// directory: not blank, and without a path delimiter ("\" or "/"), a ":" (a
// drive, or a stream on Windows), ".." or a zero byte (where the operating
// system would end the name).
bool IsTableOfDatabase(std::string_view tableName);

// Raises 11010 ("Table or backup file '%s' does not exist", with the name)
// unless IsTableOfDatabase: such a table is none of the database's, and
// nothing is opened or created for it.
void RequireTableOfDatabase(const std::string& tableName, const std::string& directory);

}  // namespace db
