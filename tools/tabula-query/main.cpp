// tabula-query DIR SQL: runs SQL on a local session against the database
// directory DIR and prints the column names and one row per line,
// tab-separated. Arguments and output are UTF-8; the tables hold
// Windows-1252 text.
#include <iostream>
#include <sstream>

#include "base/cp1252.h"
#include "query_command.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tabula-query DIR SQL\n";
        return 2;
    }
    std::ostringstream out, err;
    const int code =
        tabula_query::RunQuery(base::Utf8ToCp1252(argv[1]), base::Utf8ToCp1252(argv[2]), out, err);
    std::cout << base::Cp1252ToUtf8(out.str());
    std::cerr << base::Cp1252ToUtf8(err.str());
    return code;
}
