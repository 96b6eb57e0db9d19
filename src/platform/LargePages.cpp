#include "platform/LargePages.h"

#include <sys/mman.h>

#include <cstdint>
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

void AdviseHugePages(void* block, std::size_t bytes) noexcept
{
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (bytes < kHugePageBytes || start > UINTPTR_MAX - bytes)
        return;
    const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePageBytes - 1);
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace platform
