#pragma once
// The 8-byte node of both KD-trees. Interior: word 0 holds bit 31, the byte
// offset from the node to its child pair (lower child first) and the split axis
// in bits 0-1; word 1 the split position. Leaf: word 0 is 0 (no object), the
// object index (one object) or the position of its run in the leaf index list;
// word 1 the object count.
#include <bit>
#include <cstdint>

namespace Orvex {

// Trivial, so that room made for nodes stays unwritten until the build writes them.
struct KDTreeNode {
    std::uint32_t word0;
    std::uint32_t word1;

    static constexpr std::uint32_t kInteriorBit = 0x80000000u;
    static constexpr std::uint32_t kOffsetMask = 0x7FFFFFFCu;

    static KDTreeNode Interior(std::uint32_t childOffsetBytes, int axis, float position)
    {
        return {kInteriorBit | childOffsetBytes | static_cast<std::uint32_t>(axis),
                std::bit_cast<std::uint32_t>(position)};
    }
    static constexpr KDTreeNode Leaf(std::uint32_t first, std::uint32_t count) { return {first, count}; }

    constexpr bool IsInterior() const { return static_cast<std::int32_t>(word0) < 0; }
    constexpr int Axis() const { return static_cast<int>(word0 & 3u); }
    constexpr std::uint32_t ChildOffset() const { return word0 & kOffsetMask; }
    // The lower child; the upper one follows it.
    const KDTreeNode* Children() const { return this + (ChildOffset() >> 3); }
    float SplitPosition() const { return std::bit_cast<float>(word1); }
    constexpr std::uint32_t Count() const { return word1; }
};

static_assert(sizeof(KDTreeNode) == 8);

} // namespace Orvex
