#pragma once
// A growable private heap. Blocks of any size, 16-byte aligned, whose requested sizes
// can be read back; everything still allocated is released at once with the arena.
// Blocks up to 64 KiB come from per-thread size-class lists carved out of large chunks,
// so threads allocating and freeing at the same time take no common lock; a block may
// be freed by any thread. Larger blocks go to the system allocator under a lock.
#include "platform/ArenaSizeClasses.h"
#include "platform/ArenaThreadSlot.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Arena {
public:
    Arena() noexcept;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Null when memory is exhausted.
    void* Allocate(std::size_t bytes) noexcept;
    // The size the block was allocated with.
    static std::size_t Size(const void* block) noexcept;
    // Null is ignored.
    void Free(void* block) noexcept;

    // Running totals of the sizes handed out and given back.
    std::uint64_t BytesAllocated() const noexcept;
    std::uint64_t BytesFreed() const noexcept;

private:
    // Sits right before every block. A block on a free list keeps its link here, so its
    // whole payload can stay poisoned under AddressSanitizer.
    struct BlockHeader {
        union {
            std::size_t size;
            BlockHeader* next;
        };
        std::uint32_t sizeClass;
        std::uint32_t tag;
    };
    static_assert(sizeof(BlockHeader) == kArenaUnit);

    // Links the blocks too large for a size class; its header follows it.
    struct LargeBlock {
        LargeBlock* prev;
        LargeBlock* next;
    };
    static_assert(sizeof(LargeBlock) % kArenaUnit == 0);

    // One per thread slot; only the thread holding the slot touches the lists.
    struct alignas(64) ThreadCache {
        std::array<BlockHeader*, kArenaSizeClassCount> freeLists{};
        std::byte* cursor = nullptr;
        std::byte* end = nullptr;
        // Single writer; atomic so the totals can be read from any thread.
        std::atomic<std::uint64_t> allocated{0};
        std::atomic<std::uint64_t> freed{0};
    };

    static BlockHeader* HeaderOf(const void* block) noexcept;
    template <class Body>
    decltype(auto) WithCache(Body&& body) noexcept;
    ThreadCache* MakeCache(int slot) noexcept;
    BlockHeader* Carve(ThreadCache& cache, std::size_t blockBytes) noexcept;
    BlockHeader* AllocateLarge(std::size_t bytes) noexcept;
    void FreeLarge(BlockHeader* header) noexcept;
    std::uint64_t Sum(std::atomic<std::uint64_t> ThreadCache::*total) const noexcept;

    std::array<std::atomic<ThreadCache*>, kArenaThreadSlots> caches_{};

    std::mutex growLock_;  // guards chunks_ and cacheStore_
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::vector<std::unique_ptr<ThreadCache>> cacheStore_;

    std::mutex sharedLock_;  // serves threads without a slot, or whose cache could not be made
    ThreadCache shared_;

    std::mutex largeLock_;
    LargeBlock* large_ = nullptr;
};

}  // namespace platform
