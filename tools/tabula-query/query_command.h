// The query utility: runs SQL against a database directory on a local
// session and prints the result as tab-separated lines (8-bit text).
#pragma once

#include <ostream>
#include <string>

namespace tabula_query {

// Prints the column names, then one line per row (null as empty). On a
// failure the exception's message goes to err and the result is 1.
int RunQuery(const std::string& directory, const std::string& sql, std::ostream& out, std::ostream& err);

}  // namespace tabula_query
