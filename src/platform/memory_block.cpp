#include "platform/memory_block.h"

#include <sys/mman.h>

#include <new>

namespace platform {

std::uint8_t* MemoryBlock::Allocate(std::size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Fewer, larger pages make filling the block cheaper; a refusal is harmless.
    ::madvise(p, size, MADV_HUGEPAGE);
#endif
    return static_cast<std::uint8_t*>(p);
}

void MemoryBlock::Free(std::uint8_t* data, std::size_t size) noexcept { ::munmap(data, size); }

}  // namespace platform
