/*
 * Ages texture blocks by a use counter that advances on each call, even when nothing is purged.
 */
#include "maps/TexturePurge.h"

#include "foundation/TextureBlockPurge.h"
#include "maps/TextureMap2D.h"
#include "scene/NodeTable.h"

namespace Orvex {

TextureBlockCounts PurgeUnusedTextureBlocks(const NodeTable& nodes)
{
    std::atomic<std::uint32_t>& counter = TextureUseCounter();
    const std::uint32_t c = counter.load(std::memory_order_relaxed);
    TextureBlockCounts counts;
    // The counter is unsigned, so c - 5 would wrap round for smaller values; c = 8 gives threshold
    // 3.
    if (c > 5) {
        counts = PurgeUnusedTextureBlocks<TextureMap2D>(nodes.Entries(), c - 5,
                                                        [](const auto& entry) { return entry.second.Get(); });
        GetTextureMemoryCounters().Store(counts);
    }
    counter.store(c + 1, std::memory_order_relaxed);
    return counts;
}

} // namespace Orvex
