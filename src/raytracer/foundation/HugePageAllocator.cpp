/*
 * Allocates, pre-faults and frees large blocks in whole 2 MB pages, passing smaller ones to
 * AlignedMalloc and AlignedFree. No header records which way a block was made: all three functions
 * decide from the size alone, so the caller must give the size it allocated with.
 */
#include "foundation/HugePageAllocator.h"

#include "foundation/ParallelFor.h"

#include <sys/mman.h>

#include <cstdint>

namespace Orvex {

namespace {

// The whole pages that hold size bytes; 0 when that overflows.
std::size_t WholePages(std::size_t size)
{
    // Leaves room for the rounding below and for the extra page that AllocateHugePageBlock adds to
    // its span.
    if (size > std::numeric_limits<std::size_t>::max() - 2 * kHugePageBytes)
        return 0;
    return (size + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

} // namespace

void* AllocateHugePageBlock(std::size_t size, unsigned int alignment)
{
    if (size < kHugePageBytes)
        return AlignedMalloc(size, alignment);
    const std::size_t bytes = WholePages(size);
    if (bytes == 0)
        throw BadAlloc();
    // One page more than needed, then the unaligned ends are given back.
    const std::size_t span = bytes + kHugePageBytes;
    void* const mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw BadAlloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // For 3 MB mapped at address 5 MB, bytes is 4 MB and the span ends at 11 MB; first becomes 6
    // MB and last 10 MB, so 1 MB is unmapped at each end.
    const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = first + bytes;
    if (first > start)
        ::munmap(mapped, first - start);
    if (start + span > last)
        ::munmap(reinterpret_cast<void*>(last), start + span - last);
    // Only advice: without huge pages the block still works on ordinary ones.
    ::madvise(reinterpret_cast<void*>(first), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(first);
}

void PopulateHugePageBlock(void* memory, std::size_t size)
{
    if (memory == nullptr || size < kHugePageBytes)
        return;
    auto* const first = static_cast<std::uint8_t*>(memory);
    static_cast<void>(TryParallelFor(0, WholePages(size) / kHugePageBytes, [first](std::uint64_t page) {
        ::madvise(first + page * kHugePageBytes, kHugePageBytes, MADV_POPULATE_WRITE);
    }));
}

void FreeHugePageBlock(void* memory, std::size_t size) noexcept
{
    if (size < kHugePageBytes) {
        AlignedFree(memory);
        return;
    }
    // The ends went back at allocation, so the rounded size covers exactly what is still mapped.
    if (memory != nullptr)
        ::munmap(memory, WholePages(size));
}

} // namespace Orvex
