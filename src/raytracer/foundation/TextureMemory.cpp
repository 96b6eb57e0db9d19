/*
 * Keeps the process's one pair of resident-block counts, handed between threads through atomics,
 * and turns such a pair into megabytes.
 */
#include "foundation/TextureMemory.h"

namespace Orvex {

void TextureMemoryCounters::Store(const TextureBlockCounts& counts)
{
    byteBlocks_.store(counts.byteBlocks, std::memory_order_relaxed);
    floatBlocks_.store(counts.floatBlocks, std::memory_order_relaxed);
}

TextureBlockCounts TextureMemoryCounters::Load() const
{
    return {byteBlocks_.load(std::memory_order_relaxed), floatBlocks_.load(std::memory_order_relaxed)};
}

TextureMemoryCounters& GetTextureMemoryCounters()
{
    static TextureMemoryCounters counters;
    return counters;
}

std::uint64_t TextureMemoryMegabytes(const TextureBlockCounts& counts)
{
    constexpr std::uint64_t kMegabyte = 1048576;
    // Widened before multiplying, as 65536 float blocks already make 2^32 bytes; 63 byte blocks
    // give 0, 64 give 1.
    return std::uint64_t{counts.byteBlocks} * 16384 / kMegabyte + std::uint64_t{counts.floatBlocks} * 65536 / kMegabyte;
}

} // namespace Orvex
