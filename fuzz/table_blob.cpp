// The table BLOB file (its header and blocks) replaced by the input.
#include <cstddef>
#include <cstdint>

#include "table_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunTableWithFile(fuzz::TableFile::Blob, data, size);
    return 0;
}
