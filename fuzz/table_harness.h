// The table targets' common run: a small customer table (made once per
// process with the table utility's commands) is laid out afresh for every
// input with one of its files replaced by the input, then opened, scanned,
// queried, verified, repaired and written to as the program and the table
// utility do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

enum class TableFile { Data, Index, Blob, Lock };

void RunTableWithFile(TableFile replaced, const std::uint8_t* data, std::size_t size);

// The name of the small customer table.
inline constexpr const char* kCustomerTable = "WINKEL";

// Makes the directory (ending in "/") afresh with the customer table's files in it, as made.
void LayOutCustomerTable(const std::string& directory);

}  // namespace fuzz
