#include "platform/ArenaChunkPool.h"

#include <mutex>
#include <sanitizer/asan_interface.h>
#include <new>
#include <vector>

namespace platform {

namespace {

struct ChunkPool {
    ChunkPool() { kept.reserve(kArenaChunksKept); }

    std::mutex lock;
    std::vector<ArenaChunk> kept;
};

// Never destroyed: arenas destroyed by late static destructors still give chunks back.
ChunkPool& Pool()
{
    alignas(ChunkPool) static std::byte storage[sizeof(ChunkPool)];
    static ChunkPool* const pool = ::new (storage) ChunkPool;
    return *pool;
}

}  // namespace

ArenaChunk TakeArenaChunk()
{
    ChunkPool& pool = Pool();
    {
        const std::lock_guard guard(pool.lock);
        if (!pool.kept.empty()) {
            ArenaChunk chunk = std::move(pool.kept.back());
            pool.kept.pop_back();
            return chunk;
        }
    }
    return std::make_unique_for_overwrite<std::byte[]>(kArenaChunkBytes);
}

void GiveBackArenaChunk(ArenaChunk chunk) noexcept
{
    ChunkPool& pool = Pool();
    const std::lock_guard guard(pool.lock);
    // The capacity was reserved up front, so keeping a chunk allocates nothing.
    if (pool.kept.size() < kArenaChunksKept) {
        // Poisoned while kept, so a block of a destroyed arena still reads as freed.
        ASAN_POISON_MEMORY_REGION(chunk.get(), kArenaChunkBytes);
        pool.kept.push_back(std::move(chunk));
    }
}

}  // namespace platform
