// A large block of process memory for data held only in memory (query
// results): the system supplies pages as they are first written, in large
// pages where it offers them, and takes them back when the block goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class MemoryBlock {
public:
    MemoryBlock() = default;
    // Raises std::bad_alloc when the system refuses the address space.
    explicit MemoryBlock(std::size_t size);
    ~MemoryBlock();
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    // The system's part: address space whose pages are supplied as they are
    // first written (std::bad_alloc when refused), and its release.
    static std::uint8_t* Allocate(std::size_t size);
    static void Free(std::uint8_t* data, std::size_t size) noexcept;
    void Release() noexcept;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
