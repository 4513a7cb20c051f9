// The query utility: runs SQL against a database directory on a local
// session and prints the result as tab-separated lines.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tabula_query {

inline constexpr const char* kUsage = "usage: tabula-query DIR SQL [--password P]...\n";

// What the command line asks for, in 8-bit (Windows-1252) text.
struct QueryRequest {
    std::string directory;
    std::string sql;
    std::vector<std::string> passwords;  // for encrypted tables, tried in order
};

// DIR and SQL, with any number of "--password P" before, between or after
// them; nothing when the arguments do not have that form.
std::optional<QueryRequest> ParseArguments(const std::vector<std::string>& args);

// Prints the column names, then one line per row (null as empty) as each
// row is read, in UTF-8; at most one block of lines is held at a time. On a
// failure the exception's message goes to err and the result is 1; rows
// printed before it stay printed.
int RunQuery(const QueryRequest& request, std::ostream& out, std::ostream& err);

}  // namespace tabula_query
