/*
 * Hands out blocks from per-thread caches. Allocate and Free both work inside WithCache, which
 * picks the calling thread's cache or, under sharedLock_, the shared one. A small request takes a
 * block from its size class's free list, or else Carve cuts one from the cache's current chunk; a
 * larger one gets a system allocation of its own, linked into large_. The header before each block
 * records its size and class, so Free needs no lookup. Destruction releases blocks still in use,
 * so no thread may be using the arena by then.
 */
#include "platform/Arena.h"

#include "platform/ArenaChunkPool.h"

#include <cassert>
#include <limits>
#include <new>
#include <sanitizer/asan_interface.h>

namespace platform {

namespace {

constexpr std::uint32_t kLargeClass = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kInUse = 0xA110CA7Eu;
constexpr std::uint32_t kOnFreeList = 0xF7EEB10Cu;

void Tally(std::atomic<std::uint64_t>& total, std::uint64_t bytes) noexcept
{
    // A separate load and store is enough because a cache has one writer at a time: its slot's
    // thread or, for shared_, the holder of sharedLock_.
    total.store(total.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

}  // namespace

Arena::BlockHeader* Arena::HeaderOf(const void* block) noexcept
{
    return static_cast<BlockHeader*>(const_cast<void*>(block)) - 1;
}

Arena::Arena() noexcept = default;

Arena::~Arena()
{
    for (LargeBlock* block = large_; block != nullptr;) {
        // The link lies inside the block, so it must be read before the block is deleted.
        LargeBlock* const next = block->next;
        ::operator delete(block);
        block = next;
    }
    // The chunks serve the arenas made later.
    for (auto& chunk : chunks_) {
        // The poisoning must not outlast the arena, since the pool may hand the same memory to
        // another one.
        ASAN_UNPOISON_MEMORY_REGION(chunk.get(), kArenaChunkBytes);
        GiveBackArenaChunk(std::move(chunk));
    }
}

template <class Body>
decltype(auto) Arena::WithCache(Body&& body) noexcept
{
    const int slot = ArenaThreadSlot();
    if (slot != kNoArenaThreadSlot) [[likely]] {
        ThreadCache* cache = caches_[slot].load(std::memory_order_acquire);
        if (cache == nullptr) [[unlikely]]
            cache = MakeCache(slot);
        if (cache != nullptr) [[likely]]
            return body(*cache);
    }
    // Held while body runs, which may take growLock_ or largeLock_. Neither is held when
    // sharedLock_ is taken, so the lock order stays one-way.
    const std::lock_guard lock(sharedLock_);
    return body(shared_);
}

Arena::ThreadCache* Arena::MakeCache(int slot) noexcept
{
    // Only the slot's own thread stores into its entry, so no other thread races this one.
    try {
        auto fresh = std::make_unique<ThreadCache>();
        ThreadCache* const cache = fresh.get();
        {
            const std::lock_guard lock(growLock_);
            cacheStore_.push_back(std::move(fresh));
        }
        // Release pairs with the acquire load in Sum, so a thread adding up totals sees a fully
        // built cache.
        caches_[slot].store(cache, std::memory_order_release);
        return cache;
    } catch (const std::bad_alloc&) {
        // Not fatal: WithCache falls back to the shared cache, and the thread's next call tries
        // again.
        return nullptr;
    }
}

Arena::BlockHeader* Arena::Carve(ThreadCache& cache, std::size_t blockBytes) noexcept
{
    // A chunk's tail too short for the block is left unused.
    if (static_cast<std::size_t>(cache.end - cache.cursor) < blockBytes) {
        try {
            ArenaChunk chunk = TakeArenaChunk();
            std::byte* const start = chunk.get();
            {
                const std::lock_guard lock(growLock_);
                // The arena owns the chunk before the cache points into it. If push_back throws,
                // the cursor is unchanged and the request returns null.
                chunks_.push_back(std::move(chunk));
            }
            ASAN_POISON_MEMORY_REGION(start, kArenaChunkBytes);
            cache.cursor = start;
            cache.end = start + kArenaChunkBytes;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    auto* const header = reinterpret_cast<BlockHeader*>(cache.cursor);
    // Only the header is opened up here; Allocate unpoisons the payload once it knows the
    // requested size.
    ASAN_UNPOISON_MEMORY_REGION(header, sizeof(BlockHeader));
    cache.cursor += blockBytes;
    return header;
}

Arena::BlockHeader* Arena::AllocateLarge(std::size_t bytes) noexcept
{
    constexpr std::size_t overhead = sizeof(LargeBlock) + sizeof(BlockHeader);
    // Without this check the sum below could wrap round and yield a block far too small.
    if (bytes > std::numeric_limits<std::size_t>::max() - overhead)
        return nullptr;
    void* const raw = ::operator new(overhead + bytes, std::nothrow);
    if (raw == nullptr)
        return nullptr;
    auto* const block = static_cast<LargeBlock*>(raw);
    {
        const std::lock_guard lock(largeLock_);
        block->prev = nullptr;
        block->next = large_;
        if (large_ != nullptr)
            large_->prev = block;
        large_ = block;
    }
    auto* const header = reinterpret_cast<BlockHeader*>(block + 1);
    header->sizeClass = kLargeClass;
    return header;
}

void Arena::FreeLarge(BlockHeader* header) noexcept
{
    // Reverses the layout made by AllocateLarge: LargeBlock, then BlockHeader, then the payload.
    LargeBlock* const block = reinterpret_cast<LargeBlock*>(header) - 1;
    {
        // The list is doubly linked so that any block can be taken out without a search; one with
        // no predecessor is the head.
        const std::lock_guard lock(largeLock_);
        (block->prev != nullptr ? block->prev->next : large_) = block->next;
        if (block->next != nullptr)
            block->next->prev = block->prev;
    }
    ::operator delete(block);
}

void* Arena::Allocate(std::size_t bytes) noexcept
{
    return WithCache([&](ThreadCache& cache) -> void* {
        BlockHeader* header;
        // The header counts towards the class size, so the limit is lowered by it. Adding it to
        // bytes instead could overflow for huge requests.
        if (bytes > kArenaLargestClassBytes - sizeof(BlockHeader)) {
            header = AllocateLarge(bytes);
        } else {
            const unsigned sizeClass = ArenaSizeClassOf(bytes + sizeof(BlockHeader));
            header = cache.freeLists[sizeClass];
            if (header != nullptr)
                cache.freeLists[sizeClass] = header->next;
            else
                header = Carve(cache, ArenaSizeClassBytes(sizeClass));
            if (header != nullptr)
                header->sizeClass = sizeClass;
        }
        if (header == nullptr)
            return nullptr;
        // size shares its storage with next, so it may be written only after the block has left
        // its free list.
        header->size = bytes;
        header->tag = kInUse;
        void* const block = header + 1;
        // Bytes past the requested size stay poisoned, so overruns are caught in tests.
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        Tally(cache.allocated, bytes);
        return block;
    });
}

std::size_t Arena::Size(const void* block) noexcept
{
    const BlockHeader* const header = HeaderOf(block);
    assert(header->tag == kInUse);
    return header->size;
}

// The block must come from this arena: a small one joins this arena's lists, while its memory
// lives as long as the arena that carved it.
void Arena::Free(void* block) noexcept
{
    if (block == nullptr)
        return;
    BlockHeader* const header = HeaderOf(block);
    assert(header->tag == kInUse);
    // Read now, because linking the block into a free list overwrites size.
    const std::size_t bytes = header->size;
    WithCache([&](ThreadCache& cache) {
        // Counted for the freeing thread, so one cache's freed total can exceed its allocated
        // total; only the sums over all caches match up.
        Tally(cache.freed, bytes);
        if (header->sizeClass == kLargeClass) {
            FreeLarge(header);
            return;
        }
        // Blocks migrate to the freeing thread's lists; they all go with the arena anyway.
        header->tag = kOnFreeList;
        header->next = cache.freeLists[header->sizeClass];
        cache.freeLists[header->sizeClass] = header;
        // Covers the full payload of the class, not just the requested bytes. The header stays
        // readable because it holds the link.
        ASAN_POISON_MEMORY_REGION(block, ArenaSizeClassBytes(header->sizeClass) - sizeof(BlockHeader));
    });
}

// Adds the shared cache and each thread cache made so far. While other threads allocate or free,
// the result is no exact snapshot, as the totals are read one after another.
std::uint64_t Arena::Sum(std::atomic<std::uint64_t> ThreadCache::*total) const noexcept
{
    std::uint64_t sum = (shared_.*total).load(std::memory_order_relaxed);
    for (const auto& entry : caches_) {
        if (const ThreadCache* const cache = entry.load(std::memory_order_acquire))
            sum += (cache->*total).load(std::memory_order_relaxed);
    }
    return sum;
}

std::uint64_t Arena::BytesAllocated() const noexcept
{
    return Sum(&ThreadCache::allocated);
}

std::uint64_t Arena::BytesFreed() const noexcept
{
    return Sum(&ThreadCache::freed);
}

}  // namespace platform
