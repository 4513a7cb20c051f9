// Raising engine errors about a table, and the engine errors of failed
// operating-system file operations.
#pragma once

#include <cstdint>
#include <string>

#include "db/engine/engine_error.h"

namespace db {

// Where an error happened: the table's name within its directory, and the
// directory (carried without its trailing delimiter).
struct TableErrorSite {
    std::string Table;
    std::string Directory;
};

[[noreturn]] void RaiseTableError(std::uint16_t code, const TableErrorSite& site, std::uint32_t systemError = 0);

// 2, 3 -> 11010; 4 -> 11012; 5, 32, 65, 183 -> 11013; 6 -> 11014; 8, 14 ->
// 11016; 15 -> 11023; 17 -> 11025; anything else -> 11047.
std::uint16_t EngineErrorForFileError(std::uint32_t windowsError);

}  // namespace db
