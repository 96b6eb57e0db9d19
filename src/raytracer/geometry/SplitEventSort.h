#pragma once
// The sweep's box boundaries as integers, and their sort: a boundary is its position's key,
// whose integer order is the floats' order, and the entry it belongs to. A build sorts its
// root's boundaries once; starts, ends and planar boxes are sorted apart, as the sweep counts
// every event at one position before it uses the counts, so their kinds need no order.
#include "geometry/KDTreeArray.h"

#include <bit>
#include <cstdint>
#include <span>

namespace Orvex {

// Above every position's key: ends a sorted list for the sweep.
inline constexpr std::uint32_t kPositionKeyEnd = 0xFFFFFFFFu;

// The bits of the float in its order, -0 taken as +0 (they compare equal). NaN is never given.
inline std::uint32_t PositionKey(float position)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(position == 0.0f ? 0.0f : position);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

inline float PositionFromKey(std::uint32_t key)
{
    return std::bit_cast<float>((key & 0x80000000u) != 0 ? key & 0x7FFFFFFFu : ~key);
}

// One boundary of an entry's box on one axis: the position's key in the high half, the entry's
// place in its node's lists in the low half.
using BoundaryEvent = std::uint64_t;

// Closes a sorted list of boundaries; its key is kPositionKeyEnd.
inline constexpr BoundaryEvent kBoundaryListEnd = ~BoundaryEvent{0};

inline BoundaryEvent MakeBoundary(float position, std::uint32_t entry)
{
    return BoundaryEvent{PositionKey(position)} << 32 | entry;
}
inline std::uint32_t BoundaryKey(BoundaryEvent event) { return static_cast<std::uint32_t>(event >> 32); }
inline std::uint32_t BoundaryEntry(BoundaryEvent event) { return static_cast<std::uint32_t>(event); }

// Ascending by key; scratch is working space for large lists.
void SortBoundaries(std::span<BoundaryEvent> events, KDTreeArray<BoundaryEvent>& scratch);

} // namespace Orvex
