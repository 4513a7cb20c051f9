// The table data file (its header and field definitions, and the records) replaced by the input.
#include <cstddef>
#include <cstdint>

#include "table_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunTableWithFile(fuzz::TableFile::Data, data, size);
    return 0;
}
