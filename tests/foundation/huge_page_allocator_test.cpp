#include "foundation/HugePageAllocator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace Orvex;

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Below and above the page size, including a size just past whole pages: every byte asked
// for is writable, and the block keeps its alignment.
TEST(HugePageAllocator, GivesWritableAlignedBlocksOfEverySize)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, kHugePageBytes - 1, kHugePageBytes,
                                   3 * kHugePageBytes + 1}) {
        auto* const p = static_cast<std::uint8_t*>(AllocateHugePageBlock(size, 64));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % 64, 0u) << size;
        if (size >= kHugePageBytes) {
            EXPECT_EQ(Address(p) % kHugePageBytes, 0u) << size;
        }
        for (std::size_t i = 0; i < size; i += 4096)
            p[i] = 1;
        if (size != 0)
            p[size - 1] = 2;
        FreeHugePageBlock(p, size);
    }
}

// Every page of a populated block is resident before anything writes it, and what was
// written already stays; a small block is left alone.
TEST(HugePageAllocator, PopulatedBlocksAreResidentAndKeepTheirContents)
{
    const std::size_t size = 3 * kHugePageBytes + 1;
    auto* const p = static_cast<std::uint8_t*>(AllocateHugePageBlock(size, 64));
    // Kernels before 5.14 do not know the request, and the block stays as it is.
    if (::madvise(p, 4096, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
        FreeHugePageBlock(p, size);
        GTEST_SKIP() << "this kernel cannot populate pages on request";
    }
    p[0] = 5;
    PopulateHugePageBlock(p, size);
    std::vector<unsigned char> resident(4 * kHugePageBytes / 4096);
    ASSERT_EQ(::mincore(p, 4 * kHugePageBytes, resident.data()), 0);
    for (std::size_t page = 0; page < resident.size(); ++page)
        ASSERT_NE(resident[page] & 1, 0) << page;
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[size - 1], 0);
    FreeHugePageBlock(p, size);

    auto* const small = static_cast<std::uint8_t*>(AllocateHugePageBlock(100, 64));
    small[99] = 3;
    PopulateHugePageBlock(small, 100);
    EXPECT_EQ(small[99], 3);
    FreeHugePageBlock(small, 100);
}

TEST(HugePageAllocator, BacksGrowingContainers)
{
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t, 64>> values(1000, 7u);
    values.resize(3 * kHugePageBytes / sizeof(std::uint32_t), 9u);
    EXPECT_EQ(Address(values.data()) % kHugePageBytes, 0u);
    EXPECT_EQ(values[999], 7u);
    EXPECT_EQ(values.back(), 9u);
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values[9], 7u);
}

// Values given are kept; a resize default-initialises, which runs a class's own initialisers.
TEST(UnsetHugePageAllocator, ConstructsOnlyWhatTheElementTypeAsks)
{
    struct Counted {
        int value = 7;
    };
    std::vector<Counted, UnsetHugePageAllocator<Counted, 64>> counted(2, Counted{3});
    counted.resize(kHugePageBytes / sizeof(Counted) + 1);
    EXPECT_EQ(Address(counted.data()) % kHugePageBytes, 0u);
    EXPECT_EQ(counted[1].value, 3);
    EXPECT_EQ(counted.back().value, 7);

    std::vector<float, UnsetHugePageAllocator<float>> values(3, 1.5f);
    values.emplace_back(2.5f);
    values.resize(1000);
    for (std::size_t i = 4; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    EXPECT_EQ(values[2], 1.5f);
    EXPECT_EQ(values[3], 2.5f);
    EXPECT_EQ(values[999], 999.0f);
}

TEST(HugePageAllocator, RefusesImpossibleSizes)
{
    EXPECT_THROW(AllocateHugePageBlock(std::numeric_limits<std::size_t>::max() - 4096, 64), BadAlloc);
    HugePageAllocator<std::uint64_t> allocator;
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() / 4), BadAlloc);
}

} // namespace
