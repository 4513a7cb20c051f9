// The directory's lock file (its list of table names) replaced by the input
// while the table is opened, queried, verified, repaired and written.
#include <cstddef>
#include <cstdint>

#include "table_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunTableWithFile(fuzz::TableFile::Lock, data, size);
    return 0;
}
