// The commands of the table utility, run on 8-bit (Windows-1252) arguments
// and writing 8-bit text.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tabula_table {

// args excludes the program name. Returns the exit code: 0 on success, 1 on
// an error (its message written to err) or, for verify and repair, when
// problems were found; 2 on a usage error.
int RunTableCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tabula_table
