#pragma once

#include "foundation/TextureMemory.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Orvex {

namespace detail {

// A block's last-use stamp, plain or atomic; stamps need no ordering.
inline std::uint32_t LoadStamp(std::uint32_t stamp) { return stamp; }
inline std::uint32_t LoadStamp(const std::atomic<std::uint32_t>& stamp)
{
    return stamp.load(std::memory_order_relaxed);
}

} // namespace detail

// One level's block table: each slot owns its block (or holds none) and changes only while
// its own mutex is held. The purge runs only on the render thread between tracing passes, so
// no fetch runs while it frees a block: a fetch reads a resident block without the lock, and
// the mutex serialises a block's first load against other loads. A block records the pass of
// its last use in `lastUse`. Frees every block last used before threshold and returns how
// many stay.
template <class Block>
std::uint32_t PurgeBlockSlots(std::span<std::atomic<Block*>> slots, std::span<std::mutex> locks,
                              std::uint32_t threshold)
{
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::lock_guard<std::mutex> hold(locks[i]);
        Block* const block = slots[i].load(std::memory_order_acquire);
        if (!block)
            continue;
        if (detail::LoadStamp(block->lastUse) < threshold) {
            slots[i].store(nullptr, std::memory_order_release);
            std::unique_ptr<Block> freed(block);
        } else {
            ++kept;
        }
    }
    return kept;
}

// A registry maps a texture key to a weak reference to the texture's levels, each of which
// answers PurgeBlocks(threshold). The registry's lock is held for the whole texture, so a
// texture that is being registered or rebound waits. An unknown key or a texture whose levels
// are gone contributes 0.
template <class Level, class Key, class Compare, class Allocator>
std::uint32_t PurgeRegisteredTexture(
    std::mutex& registryLock,
    const std::map<Key, std::weak_ptr<std::vector<std::shared_ptr<Level>>>, Compare, Allocator>& registry,
    const Key& key, std::uint32_t threshold)
{
    const std::lock_guard<std::mutex> hold(registryLock);
    const auto entry = registry.find(key);
    if (entry == registry.end())
        return 0;
    const auto levels = entry->second.lock();
    if (!levels)
        return 0;
    std::uint32_t kept = 0;
    for (const auto& level : *levels)
        kept += level->PurgeBlocks(threshold);
    return kept;
}

// Walks a range of scene nodes (nodeOf gives the node pointer of an element) and purges
// every TextureMap among them; TextureMap answers PurgeBlocks(threshold) and
// UsesByteTexels(). Other nodes are skipped.
template <class TextureMap, class NodeRange, class NodeOf>
TextureBlockCounts PurgeUnusedTextureBlocks(const NodeRange& nodes, std::uint32_t threshold, NodeOf nodeOf)
{
    TextureBlockCounts counts;
    for (const auto& element : nodes) {
        const auto* const map = dynamic_cast<const TextureMap*>(nodeOf(element));
        if (!map)
            continue;
        const std::uint32_t kept = map->PurgeBlocks(threshold);
        if (map->UsesByteTexels())
            counts.byteBlocks += kept;
        else
            counts.floatBlocks += kept;
    }
    return counts;
}

} // namespace Orvex
