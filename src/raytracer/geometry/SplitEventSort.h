#pragma once
// The sweep's box boundaries as integers, and their sort: a node's boundaries are sorted once
// per axis, in millions of nodes per large mesh, so the order is one integer compare and large
// lists take a radix sort. Starts, ends and planar boxes are sorted apart: the sweep counts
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

// Ascending; scratch is working space for large lists.
void SortPositionKeys(std::span<std::uint32_t> keys, KDTreeArray<std::uint32_t>& scratch);

} // namespace Orvex
