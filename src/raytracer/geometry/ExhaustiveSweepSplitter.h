#pragma once
// Surface-area-heuristic splitter: sweeps the sorted box boundaries of all three
// axes and takes the cheapest plane, with a bonus for an empty side, a rule
// against thin empty slabs and an explicit side for boxes lying in the plane.
#include "geometry/KDTreeSplitter.h"

#include <cstddef>
#include <cstdint>

namespace Orvex {

// Order: position, then kind, so that at one position ends come before planar
// boxes and those before starts.
struct SplitEvent {
    enum Kind : std::int32_t { kEnd = 0, kPlanar = 1, kStart = 2 };

    float position;
    std::int32_t kind;

    bool operator<(const SplitEvent& other) const
    {
        return position < other.position || (position == other.position && kind < other.kind);
    }
};

struct SplitCostResult {
    float cost;
    std::int32_t side; // 0: planar boxes counted below, 1: above
};

class ExhaustiveSweepSplitter : public KDTreeSplitter {
public:
    static constexpr float kRejected = 3.4028235e38f;

    SplitChoice FindSplit(std::span<const BoundingBox> boxes, const NodeBoundaries& boundaries,
                          const BoundingBox& nodeBox) const override;

    static SplitCostResult SplitCost(float position, int axis, std::size_t lower, std::size_t planar,
                                     std::size_t upper, const BoundingBox& nodeBox);
    // 1 + 20 (a m + b n), times 0.8 when a side is empty.
    static float SahCost(float lowerAreaRatio, float upperAreaRatio, std::size_t lower, std::size_t upper);
};

} // namespace Orvex
