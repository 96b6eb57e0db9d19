#include "geometry/ExhaustiveSweepSplitter.h"

#include "geometry/BoxOperations.h"
#include "geometry/BuildThreads.h"
#include "geometry/SplitBoundaries.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

namespace Orvex {

namespace {

constexpr float kObjectCost = 20.0f;
constexpr float kTraversalCost = 1.0f;
constexpr float kEmptySideFactor = 0.8f;
constexpr float kThinFraction = 0.1f;

// The length of the run of key at the head of the list, which moves past it.
inline std::size_t TakeRun(const BoundaryEvent*& list, std::uint32_t key)
{
    std::size_t count = 0;
    for (; BoundaryKey(*list) == key; ++list)
        ++count;
    return count;
}

// A count as a float: counts stay below 2^31, so the signed conversion gives the same value
// without the unsigned one's test and fix-up.
[[gnu::always_inline]] inline float CountValue(std::size_t count)
{
    return static_cast<float>(static_cast<std::int64_t>(count));
}

[[gnu::always_inline]] inline float Sah(float lowerAreaRatio, float upperAreaRatio, std::size_t lower,
                                        std::size_t upper)
{
    const float cost = kTraversalCost +
                       kObjectCost * (lowerAreaRatio * CountValue(lower) + upperAreaRatio * CountValue(upper));
    return lower == 0 || upper == 0 ? cost * kEmptySideFactor : cost;
}

// The cost of split planes across one axis of one node. The sweep asks it for every
// candidate, so what does not depend on the position is worked out once; the float
// operations are those of splitting the box and taking the parts' surface areas.
template <int Axis>
class AxisCost {
public:
    explicit AxisCost(const BoundingBox& nodeBox)
        : low_(nodeBox.min[Axis]), high_(nodeBox.max[Axis]), inverseExtent_(1.0f / (high_ - low_)),
          extents_{nodeBox.max.x - nodeBox.min.x, nodeBox.max.y - nodeBox.min.y, nodeBox.max.z - nodeBox.min.z},
          nodeArea_(SurfaceArea(nodeBox)), inverseArea_(1.0f / nodeArea_),
          floorHolds_(nodeArea_ >= std::numeric_limits<float>::min() && nodeArea_ <= kLargestFloorArea)
    {
    }

    // At most the cost of the plane at this position, whatever its planar count and thin sides:
    // the cost without either, the area ratios taken by a product with the reciprocal area in
    // place of the quotient, less a margin far beyond the few roundings in which they differ
    // (every step is monotonic in its non-negative operands). A plane whose floor is not below
    // the best cost so far cannot be taken, and is passed over without its divisions.
    [[gnu::always_inline]] float Floor(float position, std::size_t lower, std::size_t upper) const
    {
        if (!floorHolds_)
            return -std::numeric_limits<float>::infinity();
        const float lowerRatio = AreaWithExtent(position - low_) * inverseArea_;
        const float upperRatio = AreaWithExtent(high_ - position) * inverseArea_;
        return Sah(lowerRatio, upperRatio, lower, upper) * kFloorMargin;
    }

    [[gnu::always_inline]] SplitCostResult operator()(float position, std::size_t lower, std::size_t planar,
                                                      std::size_t upper) const
    {
        const bool lowerThin = !((position - low_) * inverseExtent_ >= kThinFraction);
        const bool upperThin = !((high_ - position) * inverseExtent_ >= kThinFraction);
        const float lowerRatio = AreaWithExtent(position - low_) / nodeArea_;
        const float upperRatio = AreaWithExtent(high_ - position) / nodeArea_;

        // A thin slab with nothing in it is not worth a node.
        const auto cost = [&](std::size_t below, std::size_t above) {
            if ((below == 0 && lowerThin) || (above == 0 && upperThin))
                return ExhaustiveSweepSplitter::kRejected;
            return Sah(lowerRatio, upperRatio, below, above);
        };
        if (planar == 0)
            return {cost(lower, upper), 0};
        const float planarBelow = cost(lower + planar, upper);
        const float planarAbove = cost(lower, planar + upper);
        if (planarBelow < planarAbove)
            return {planarBelow, 0};
        return {planarAbove, 1};
    }

private:
    // SurfaceArea of the node box with the given extent on the axis.
    float AreaWithExtent(float extent) const
    {
        const float dx = Axis == 0 ? extent : extents_[0];
        const float dy = Axis == 1 ? extent : extents_[1];
        const float dz = Axis == 2 ? extent : extents_[2];
        return 2.0f * ((dz + dy) * dx + dz * dy);
    }

    static constexpr float kFloorMargin = 1.0f - 1.0f / 65536.0f;
    // Up to here the reciprocal area is a normal float, as precise as the quotients.
    static constexpr float kLargestFloorArea = 0x1p100f;

    float low_;
    float high_;
    float inverseExtent_;
    std::array<float, 3> extents_;
    float nodeArea_;
    float inverseArea_;
    bool floorHolds_;
};

// Calls body with the axis as a compile-time constant.
template <class Body>
decltype(auto) OnAxis(int axis, Body&& body)
{
    if (axis == 0)
        return body(std::integral_constant<int, 0>{});
    if (axis == 1)
        return body(std::integral_constant<int, 1>{});
    return body(std::integral_constant<int, 2>{});
}

// Nodes this large sweep their three axes on threads of their own.
constexpr std::size_t kAxesOnThreadsFrom = std::size_t{1} << 17;

struct Candidate {
    float cost;
    SplitChoice choice;
};

// Sweeps one axis; takes a candidate strictly cheaper than best, the first of equal ones.
template <int Axis>
void SweepAxis(std::size_t entries, const NodeBoundaries& boundaries, const BoundingBox& nodeBox, Candidate& best)
{
    const float low = nodeBox.min[Axis];
    const float high = nodeBox.max[Axis];
    if (high - low == 0.0f)
        return;
    const bool flat = IsFlat(nodeBox);
    const BoundaryEvent* startList = boundaries.Get(Axis, NodeBoundaries::kStarts);
    const BoundaryEvent* endList = boundaries.Get(Axis, NodeBoundaries::kEnds);
    const BoundaryEvent* planarList = boundaries.Get(Axis, NodeBoundaries::kPlanars);
    const AxisCost<Axis> cost(nodeBox);

    std::size_t lower = 0;
    std::size_t upper = entries;
    for (;;) {
        // One position: its ends, planar boxes and starts.
        const std::uint32_t key =
            std::min({BoundaryKey(*endList), BoundaryKey(*planarList), BoundaryKey(*startList)});
        if (key == kPositionKeyEnd)
            break;
        const std::size_t ends = TakeRun(endList, key);
        const std::size_t planars = TakeRun(planarList, key);
        const std::size_t starts = TakeRun(startList, key);
        upper -= ends + planars;

        const float position = PositionFromKey(key);
        const bool inside = low < position && position < high;
        const bool boundary = position == low || position == high;
        if ((inside || (boundary && !flat)) && !(cost.Floor(position, lower, upper) >= best.cost)) {
            const SplitCostResult result = cost(position, lower, planars, upper);
            if (result.cost < best.cost)
                best = {result.cost, {static_cast<std::uint8_t>(Axis), position,
                                      static_cast<std::uint8_t>(result.side == 0 ? 1 : 0)}};
        }
        lower += planars + starts;
    }
}

// The same answer as one axis after the other: each axis keeps its first cheapest candidate
// and a later axis wins only when strictly cheaper.
SplitChoice SweepAxesOnThreads(std::size_t entries, const NodeBoundaries& boundaries, const BoundingBox& nodeBox,
                               float leafCost)
{
    std::array<Candidate, 3> best;
    RunOnThreads(3, 3, [&](std::size_t axis) {
        best[axis] = {leafCost, {}};
        OnAxis(static_cast<int>(axis), [&](auto a) { SweepAxis<a.value>(entries, boundaries, nodeBox, best[axis]); });
    });
    Candidate chosen{leafCost, {}};
    for (const Candidate& axisBest : best)
        if (axisBest.cost < chosen.cost)
            chosen = axisBest;
    return chosen.choice;
}

} // namespace

SplitChoice ExhaustiveSweepSplitter::FindSplit(std::span<const BoundingBox> boxes, const NodeBoundaries& boundaries,
                                               const BoundingBox& nodeBox) const
{
    const std::size_t entries = boxes.size();
    const float leafCost = kObjectCost * static_cast<float>(entries);
    if (entries >= kAxesOnThreadsFrom)
        return SweepAxesOnThreads(entries, boundaries, nodeBox, leafCost);
    Candidate best{leafCost, {}};
    SweepAxis<0>(entries, boundaries, nodeBox, best);
    SweepAxis<1>(entries, boundaries, nodeBox, best);
    SweepAxis<2>(entries, boundaries, nodeBox, best);
    return best.choice;
}

SplitCostResult ExhaustiveSweepSplitter::SplitCost(float position, int axis, std::size_t lower, std::size_t planar,
                                                   std::size_t upper, const BoundingBox& nodeBox)
{
    return OnAxis(axis, [&](auto a) { return AxisCost<a.value>(nodeBox)(position, lower, planar, upper); });
}

float ExhaustiveSweepSplitter::SahCost(float lowerAreaRatio, float upperAreaRatio, std::size_t lower,
                                       std::size_t upper)
{
    return Sah(lowerAreaRatio, upperAreaRatio, lower, upper);
}

} // namespace Orvex
