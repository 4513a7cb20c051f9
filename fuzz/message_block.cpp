// The archive component's stored message block: decoding, and a decoded
// block must survive storing and decoding again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "archive/message_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<archive::MessageBlock> block = archive::DecodeMessageBlock(data, size);
    if (!block) return 0;
    const std::vector<std::uint8_t> stored = archive::EncodeMessageBlock(block->LanguageId, block->Name, block->Messages);
    const std::optional<archive::MessageBlock> again = archive::DecodeMessageBlock(stored.data(), stored.size());
    if (!again || again->LanguageId != block->LanguageId || again->Name != block->Name ||
        again->Messages != block->Messages)
        std::abort();
    return 0;
}
