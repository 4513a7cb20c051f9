#include "platform/memory_block.h"

#include <windows.h>

#include <new>

namespace platform {

// Reserved and committed at once; the system supplies the pages as they are
// first written.
std::uint8_t* MemoryBlock::Allocate(std::size_t size) {
    void* p = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!p) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(p);
}

void MemoryBlock::Free(std::uint8_t* data, std::size_t) noexcept { ::VirtualFree(data, 0, MEM_RELEASE); }

}  // namespace platform
