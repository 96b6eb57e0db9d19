#pragma once
// The sweep's events as single integers, and their sort: a node's events are sorted once per
// axis, in millions of nodes per large mesh, so the order is one integer compare and large
// lists take a radix sort.
#include "geometry/ExhaustiveSweepSplitter.h"

#include <bit>
#include <cstdint>
#include <span>
#include "geometry/KDTreeArray.h"

namespace Orvex {

// Position bits in the order of the floats (-0 taken as +0, as they compare equal) above the
// two kind bits: the keys order as the events do.
inline std::uint64_t EventKey(const SplitEvent& event)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(event.position == 0.0f ? 0.0f : event.position);
    const std::uint32_t ordered = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return (std::uint64_t{ordered} << 2) | static_cast<std::uint32_t>(event.kind);
}

inline SplitEvent EventFromKey(std::uint64_t key)
{
    const auto ordered = static_cast<std::uint32_t>(key >> 2);
    const std::uint32_t bits = (ordered & 0x80000000u) != 0 ? ordered & 0x7FFFFFFFu : ~ordered;
    return {std::bit_cast<float>(bits), static_cast<std::int32_t>(key & 3u)};
}

// Ascending; scratch is working space for large lists.
void SortEventKeys(std::span<std::uint64_t> keys, KDTreeArray<std::uint64_t>& scratch);

} // namespace Orvex
