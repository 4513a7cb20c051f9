// What a memory block is on every system; memory_block.cpp and
// memory_block_win32.cpp supply and release its pages.
#include "platform/memory_block.h"

#include <utility>

namespace platform {

MemoryBlock::MemoryBlock(std::size_t size) {
    if (size == 0) return;
    data_ = Allocate(size);
    size_ = size;
}

MemoryBlock::~MemoryBlock() { Release(); }

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MemoryBlock::Release() noexcept {
    if (data_) Free(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace platform
