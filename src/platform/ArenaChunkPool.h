#pragma once
// Chunks that arenas gave back, kept for the arenas made after them: each tracing pass makes
// a fresh heap, which so finds its pages already faulted in instead of asking for new ones.
#include <cstddef>
#include <memory>

namespace platform {

inline constexpr std::size_t kArenaChunkBytes = std::size_t{1} << 20;
// Bounds what stays resident once no pass runs.
inline constexpr std::size_t kArenaChunksKept = 256;

using ArenaChunk = std::unique_ptr<std::byte[]>;

// A kept chunk, else a new one; throws std::bad_alloc when memory is exhausted.
ArenaChunk TakeArenaChunk();
// Keeps the chunk while the pool holds fewer than kArenaChunksKept, else frees it.
void GiveBackArenaChunk(ArenaChunk chunk) noexcept;

}  // namespace platform
