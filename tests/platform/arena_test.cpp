/*
 * Exercises the arena allocator through its public calls: first the size-class arithmetic, then
 * blocks handled on one thread, then blocks shared between threads. The single-threaded tests look
 * at addresses, recorded sizes and the two byte counters, and either free the blocks or leave them
 * to the destructor. Two tests exist only in address sanitizer builds and ask which bytes are
 * poisoned. In the threaded tests each worker counts its errors in its own element of a vector,
 * which the main thread reads after joining them all.
 */
#include "platform/Arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <latch>
#include <memory>
#include <random>
#include <sanitizer/asan_interface.h>
#include <thread>
#include <vector>

namespace {

using platform::Arena;

TEST(ArenaSizeClasses, EachSizeGetsTheTightestClassThatHoldsIt)
{
    for (std::size_t bytes = 1; bytes <= platform::kArenaLargestClassBytes; ++bytes) {
        const unsigned sizeClass = platform::ArenaSizeClassOf(bytes);
        ASSERT_LT(sizeClass, platform::kArenaSizeClassCount) << bytes;
        ASSERT_GE(platform::ArenaSizeClassBytes(sizeClass), bytes) << bytes;
        // Class 0 has no class below it, and `sizeClass - 1` would wrap round to a huge unsigned
        // value.
        if (sizeClass > 0) {
            ASSERT_LT(platform::ArenaSizeClassBytes(sizeClass - 1), bytes) << bytes;
        }
        ASSERT_EQ(platform::ArenaSizeClassBytes(sizeClass) % platform::kArenaUnit, 0u);
    }
}

TEST(Arena, BlocksAreAlignedWritableAndKnowTheirSize)
{
    // Both sides of the size-class limit, and blocks far beyond it.
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 100, 255, 4096, 65519, 65520, 65521, 200000};
    Arena arena;
    std::uint64_t total = 0;
    std::vector<void*> blocks;
    for (const std::size_t bytes : sizes) {
        void* const block = arena.Allocate(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << bytes;
        // Size reports the bytes asked for, not the class they were rounded up to, so a request
        // for 17 must give 17 back.
        EXPECT_EQ(Arena::Size(block), bytes);
        std::memset(block, 0xAB, bytes);
        blocks.push_back(block);
        total += bytes;
    }
    // Both counters add up requested bytes. Freeing raises the second and leaves the first alone,
    // so the two are equal once every block is back.
    EXPECT_EQ(arena.BytesAllocated(), total);
    EXPECT_EQ(arena.BytesFreed(), 0u);
    for (void* const block : blocks)
        arena.Free(block);
    EXPECT_EQ(arena.BytesFreed(), total);
    arena.Free(nullptr);
    EXPECT_EQ(arena.BytesFreed(), total);
}

TEST(Arena, FreedBlocksServeLaterRequestsOfTheirClass)
{
    Arena arena;
    std::vector<void*> first;
    for (int i = 0; i < 100; ++i)
        first.push_back(arena.Allocate(96));
    for (void* const block : first)
        arena.Free(block);
    std::vector<void*> second;
    for (int i = 0; i < 100; ++i)
        second.push_back(arena.Allocate(90));  // the same class
    // The order in which freed blocks are handed out again is not part of the check, so both lists
    // are sorted. Equal lists mean that all 100 later blocks came from the freed ones.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
    for (void* const block : second)
        arena.Free(block);
}

TEST(Arena, DestructionReleasesBlocksNeverFreed)
{
    // The leak checker of the sanitizer build fails this test if anything stays behind.
    auto arena = std::make_unique<Arena>();
    // The sizes run from 0 to 699 again and again, and the pointers are dropped, so only the
    // destructor can release these blocks. The two requests after the loop are too big for a size
    // class.
    for (int i = 0; i < 20000; ++i)
        arena->Allocate(static_cast<std::size_t>(i % 700));
    arena->Allocate(1 << 20);
    arena->Allocate(70000);
    arena.reset();
}

TEST(Arena, ALaterArenaReusesTheChunkOfADestroyedOne)
{
    auto first = std::make_unique<Arena>();
    void* const block = first->Allocate(100);
    first.reset();
    Arena second;
    // Only the address is compared; the old block is not read after its arena is gone.
    EXPECT_EQ(second.Allocate(100), block);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(Arena, BytesOutsideLiveBlocksArePoisoned)
{
    Arena arena;
    // A request for 20 bytes falls in the 32-byte class: bytes 0 to 19 are open, 20 to 31 are
    // padding, and 32 belongs to the next block.
    auto* const block = static_cast<char*>(arena.Allocate(20));
    EXPECT_FALSE(__asan_address_is_poisoned(block + 19));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 20));  // past the requested size
    EXPECT_TRUE(__asan_address_is_poisoned(block + 31));  // the rest of its size class
    EXPECT_TRUE(__asan_address_is_poisoned(block + 32));  // the next block, not yet carved
    arena.Free(block);
    EXPECT_TRUE(__asan_address_is_poisoned(block));
}

TEST(Arena, BlocksOfADestroyedArenaStayPoisoned)
{
    auto arena = std::make_unique<Arena>();
    auto* const block = static_cast<char*>(arena->Allocate(20));
    arena.reset();
    EXPECT_TRUE(__asan_address_is_poisoned(block));
}
#endif

// Blocks filled with their owner's pattern, freed by another thread after a check.
TEST(Arena, ThreadsShareOneArenaAndFreeEachOthersBlocks)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 4000;
    struct Block {
        unsigned char* data;
        std::size_t bytes;
        unsigned char pattern;
    };
    Arena arena;
    // Slot t is filled by thread t - 1 and emptied by thread t; thread 7 fills slot 0. Every block
    // that outlives the first loop is thus freed by a thread that did not allocate it.
    std::vector<std::vector<Block>> handedOver(kThreads);
    std::latch allocated(kThreads);
    std::vector<std::thread> threads;
    std::vector<int> corrupted(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            std::vector<Block> mine;
            for (int i = 0; i < kRounds; ++i) {
                // Every fiftieth round draws up to 69999 bytes, which can exceed the largest
                // class; the others draw 0 to 399.
                const std::size_t bytes = random() % (i % 50 == 0 ? 70000 : 400);
                const auto pattern = static_cast<unsigned char>(t * 31 + i);
                auto* const data = static_cast<unsigned char*>(arena.Allocate(bytes));
                std::memset(data, pattern, bytes);
                mine.push_back({data, bytes, pattern});
                if (random() % 3 == 0) {  // free some at once, on this thread
                    const Block b = mine.back();
                    mine.pop_back();
                    arena.Free(b.data);
                }
            }
            handedOver[(t + 1) % kThreads] = std::move(mine);
            // No list may be read until all threads have stored theirs. The wait also makes the
            // neighbour's move into slot t visible here, so the slots need no lock.
            allocated.arrive_and_wait();
            for (const Block& b : handedOver[t]) {
                for (std::size_t k = 0; k < b.bytes; ++k)
                    corrupted[t] += b.data[k] != b.pattern;
                if (Arena::Size(b.data) != b.bytes)
                    ++corrupted[t];
                arena.Free(b.data);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(corrupted[t], 0) << t;
    EXPECT_EQ(arena.BytesAllocated(), arena.BytesFreed());
    EXPECT_GT(arena.BytesAllocated(), 0u);
}

TEST(Arena, ThreadsBeyondTheSlotCountStillAllocate)
{
    constexpr int kThreads = platform::kArenaThreadSlots + 40;
    Arena arena;
    // No thread can finish before the last one has started, so a later thread cannot simply take
    // over what an ended one gave up.
    std::latch allAlive(kThreads);
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            allAlive.arrive_and_wait();  // every slot is taken while the later threads run
            for (int i = 0; i < 50; ++i) {
                auto* const block = static_cast<int*>(arena.Allocate(sizeof(int) * 8));
                block[7] = t;
                failures[t] += block[7] != t;
                arena.Free(block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << t;
    // Each thread makes 50 requests of 8 ints, 32 bytes each, which is 1600 bytes per thread.
    EXPECT_EQ(arena.BytesAllocated(), std::uint64_t{kThreads} * 50 * 32);
    EXPECT_EQ(arena.BytesFreed(), arena.BytesAllocated());
}

}  // namespace
