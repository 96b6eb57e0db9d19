#include "foundation/AlignedMalloc.h"

#include <cstdlib>

namespace Orvex {

const char* BadAlloc::what() const noexcept
{
    return "AlignedMalloc(size_t, unsigned int) failed to allocate memory";
}

void* AlignedMalloc(std::size_t size, unsigned int alignment)
{
    // posix_memalign wants at least pointer alignment; a zero size still gets its own block.
    const std::size_t align = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    void* memory = nullptr;
    if (posix_memalign(&memory, align, size == 0 ? 1 : size) != 0)
        throw BadAlloc();
    return memory;
}

void AlignedFree(void* memory) noexcept { std::free(memory); }

} // namespace Orvex
