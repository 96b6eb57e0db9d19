/*
 * Allocates one block of ray entries and one of packet entries, each cut into equal strides that a
 * worker index selects during traversal.
 */
#include "geometry/KDTreeStacks.h"

#include "foundation/AlignedMalloc.h"

#include <limits>
#include <stdexcept>

namespace Orvex {

namespace {

constexpr std::size_t kCacheLine = 64;

// Entries per worker, rounded up to whole cache lines.
std::size_t Stride(std::size_t depth, std::size_t entrySize)
{
    // Five 16-byte entries take 80 bytes, rounded up to 128, so the stride is 8.
    const std::size_t bytes = (depth * entrySize + kCacheLine - 1) / kCacheLine * kCacheLine;
    return bytes / entrySize;
}

template <class Entry>
Entry* AllocateEntries(std::size_t processors, std::size_t stride)
{
    // Dividing keeps the check itself from overflowing; a zero stride would divide by zero.
    if (stride != 0 && processors > std::numeric_limits<std::size_t>::max() / stride / sizeof(Entry))
        throw BadAlloc();
    // Entries stay unwritten: traversal pushes each before popping it.
    return static_cast<Entry*>(AlignedMalloc(processors * stride * sizeof(Entry), kCacheLine));
}

} // namespace

void KDTreeStacks::Free::operator()(void* memory) const noexcept { AlignedFree(memory); }

// Frees any earlier stacks, so no traversal may still be using them.
void KDTreeStacks::Allocate(std::size_t processors, std::size_t depth)
{
    const std::size_t rayStride = Stride(depth, sizeof(KDTreeRayStackEntry));
    const std::size_t packetStride = Stride(depth, sizeof(KDTreePacketStackEntry));
    rays_.reset(AllocateEntries<KDTreeRayStackEntry>(processors, rayStride));
    packets_.reset(AllocateEntries<KDTreePacketStackEntry>(processors, packetStride));
    processors_ = processors;
    depth_ = depth;
    rayStride_ = rayStride;
    packetStride_ = packetStride;
}

// Negative indices arrive here too, as the cast to size_t makes them huge.
void KDTreeStacks::ThrowBadWorker()
{
    throw std::out_of_range("KD-tree traversal from a worker without stacks");
}

} // namespace Orvex
