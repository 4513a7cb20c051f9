// The query utility: runs SQL against a database directory on a local
// session, or against a database of a tabula-server, and prints the result
// as tab-separated lines.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tabula_query {

inline constexpr const char* kUsage =
    "usage: tabula-query DIR SQL [--password P]...\n"
    "       tabula-query --server HOST[:PORT] [--user U --password P] [--encrypt [--encryption-password P]]\n"
    "                    [--compress N] DATABASE SQL\n";

// Where and how to reach a database server.
struct ServerRequest {
    std::string host;           // a name, an IPv4 address or an IPv6 address
    std::uint16_t port = 12005;
    std::string user, password;
    bool encrypt = false;
    std::optional<std::string> encryptionPassword;  // the session's default when absent
    std::uint8_t compression = 0;                   // 0 to 9
};

// What the command line asks for, in 8-bit (Windows-1252) text.
struct QueryRequest {
    std::string directory;  // the database's name on a server
    std::string sql;
    std::vector<std::string> passwords;  // for encrypted tables, tried in order (local only)
    std::optional<ServerRequest> server;
};

// DIR and SQL, with any number of "--password P" before, between or after
// them; or, with "--server HOST[:PORT]", DATABASE and SQL with the server's
// options in any order, "--password" then being the user's password (at
// most once). Nothing when the arguments do not have either form: a server
// option without --server, --encryption-password without --encrypt, a port
// outside 1 to 65535, a compression level outside 0 to 9.
std::optional<QueryRequest> ParseArguments(const std::vector<std::string>& args);

// Prints the column names, then one line per row (null as empty) as each
// row is read, in UTF-8; at most one block of lines is held at a time. On a
// failure the exception's message goes to err and the result is 1; rows
// printed before it stay printed.
int RunQuery(const QueryRequest& request, std::ostream& out, std::ostream& err);

}  // namespace tabula_query
