#include "platform/LargePages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

void* AllocateLarge(std::size_t bytes) noexcept
{
    if (bytes < kHugePageBytes)
        return std::malloc(bytes != 0 ? bytes : 1);
    // Whole huge pages, so that the last one is not shared with other blocks.
    const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (rounded < bytes)
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, kHugePageBytes, rounded) != 0)
        return nullptr;
    // Only advice: without huge pages the block is plain memory.
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void FreeLarge(void* block) noexcept { std::free(block); }

} // namespace platform
