/*
 * Checks aligned allocation at two levels: the raw AlignedMalloc and AlignedFree pair, then
 * AlignedAllocator as the allocator of a std::vector. Address checks take the pointer modulo the
 * alignment, and each raw block goes back through AlignedFree. Failure has to arrive as BadAlloc,
 * which callers can also catch as std::bad_alloc.
 */
#include "foundation/AlignedMalloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Under AddressSanitizer an impossible request must fail like it does without it
// instead of aborting the process.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

using namespace Orvex;

TEST(AlignedMalloc, ReturnsMemoryOnTheRequestedBoundary)
{
    for (const unsigned int alignment : {1u, 4u, 16u, 64u, 4096u}) {
        // Size zero is held to the same rule as the others: a non-null, aligned pointer that
        // AlignedFree accepts.
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{1} << 20}) {
            void* p = AlignedMalloc(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << alignment;
            std::memset(p, 0xAB, size);
            AlignedFree(p);
        }
    }
}

TEST(AlignedMalloc, ThrowsBadAllocWithItsOwnText)
{
    const auto expectBadAlloc = [](std::size_t size, unsigned int alignment) {
        try {
            AlignedFree(AlignedMalloc(size, alignment));
            ADD_FAILURE() << "allocated " << size << " with alignment " << alignment;
        } catch (const std::bad_alloc& e) {
            EXPECT_NE(dynamic_cast<const BadAlloc*>(&e), nullptr);
            EXPECT_STREQ(e.what(), "AlignedMalloc(size_t, unsigned int) failed to allocate memory");
        }
    };
    // The size stays 4096 below the maximum, so adding the 64-byte alignment to it does not wrap;
    // the request is simply too large to meet.
    expectBadAlloc(std::numeric_limits<std::size_t>::max() - 4096, 64);
    expectBadAlloc(64, 48); // not a power of two
}

TEST(AlignedAllocator, BacksContainersWithAlignedStorage)
{
    std::vector<float, AlignedAllocator<float>> values(1000, 1.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % 64, 0u);
    // Growing from 1000 to 5000 elements normally moves the vector to a new block, so the boundary
    // is checked again and values[999] shows that the old elements came along.
    values.resize(5000, 2.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % 64, 0u);
    EXPECT_EQ(values[999], 1.0f);
    EXPECT_EQ(values[4999], 2.0f);

    std::vector<double, AlignedAllocator<double, 16>> small(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small.data()) % 16, 0u);
}

TEST(AlignedAllocator, RefusesACountWhoseByteSizeOverflows)
{
    AlignedAllocator<std::uint64_t> allocator;
    // A quarter of the size_t range times 8 bytes per element is about twice what size_t can hold,
    // so the multiplication has to be checked before anything is allocated.
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() / 4), BadAlloc);
}

} // namespace
