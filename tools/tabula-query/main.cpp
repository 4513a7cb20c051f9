// tabula-query DIR SQL [--password P]...: runs SQL on a local session against
// the database directory DIR, or with --server HOST[:PORT] against the
// server's database DATABASE, and prints the column names and one row per
// line, tab-separated, as the rows are read. Arguments and output are UTF-8;
// the tables hold Windows-1252 text.
#include <iostream>
#include <vector>

#include "base/cp1252.h"
#include "query_command.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(base::Utf8ToCp1252(argv[i]));
    const auto request = tabula_query::ParseArguments(args);
    if (!request) {
        std::cerr << tabula_query::kUsage;
        return 2;
    }
    return tabula_query::RunQuery(*request, std::cout, std::cerr);
}
