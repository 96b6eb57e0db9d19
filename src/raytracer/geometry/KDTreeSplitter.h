#pragma once

#include "foundation/BoundingBox.h"

#include <cstdint>
#include <span>

namespace Orvex {

struct SplitChoice {
    static constexpr std::uint8_t kLeaf = 3;

    std::uint8_t axis = kLeaf; // 0, 1, 2, or kLeaf: make a leaf
    float position = 0.0f;
    std::uint8_t planarLeft = 1; // 1: boxes lying in the plane go to the lower child
};

struct NodeBoundaries;

// Chooses the split plane of a node from the boxes of its entries, given also sorted as their
// boundaries. One build may ask from several threads at once.
class KDTreeSplitter {
public:
    virtual ~KDTreeSplitter() = default;
    virtual SplitChoice FindSplit(std::span<const BoundingBox> boxes, const NodeBoundaries& boundaries,
                                  const BoundingBox& nodeBox) const = 0;
};

} // namespace Orvex
