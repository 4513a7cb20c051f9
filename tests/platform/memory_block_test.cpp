// Memory blocks: usable over their whole size, moved without copying, and
// refused honestly when the address space is not there.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>

#include "platform/memory_block.h"

namespace {

TEST(MemoryBlock, HoldsWhatIsWrittenAndMoves) {
    platform::MemoryBlock block(5 * 1024 * 1024 + 3);
    ASSERT_NE(block.Data(), nullptr);
    std::memset(block.Data(), 0xAB, block.Size());
    block.Data()[block.Size() - 1] = 7;
    platform::MemoryBlock moved(std::move(block));
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 0u);
    EXPECT_EQ(moved.Data()[0], 0xAB);
    EXPECT_EQ(moved.Data()[moved.Size() - 1], 7);
    platform::MemoryBlock empty;
    EXPECT_EQ(empty.Size(), 0u);
    empty = std::move(moved);
    EXPECT_EQ(empty.Size(), 5u * 1024 * 1024 + 3);
}

TEST(MemoryBlock, AnImpossibleSizeIsRefused) {
    EXPECT_THROW(platform::MemoryBlock(static_cast<std::size_t>(-1) / 2), std::bad_alloc);
}

}  // namespace
