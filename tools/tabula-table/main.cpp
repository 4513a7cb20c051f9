// tabula-table: create, fill, dump and check TABULA tables from the command
// line. Arguments and output are UTF-8; the tables hold Windows-1252 text.
#include <iostream>
#include <sstream>

#include "base/cp1252.h"
#include "table_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(base::Utf8ToCp1252(argv[i]));
    std::ostringstream out, err;
    const int code = tabula_table::RunTableCommand(args, out, err);
    std::cout << base::Cp1252ToUtf8(out.str());
    std::cerr << base::Cp1252ToUtf8(err.str());
    return code;
}
