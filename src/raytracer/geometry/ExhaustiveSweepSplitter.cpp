#include "geometry/ExhaustiveSweepSplitter.h"

#include "geometry/BoxOperations.h"
#include "geometry/BuildThreads.h"
#include "geometry/KDTreeArray.h"
#include "geometry/SplitEventSort.h"

#include <array>
#include <span>

namespace Orvex {

namespace {

constexpr float kObjectCost = 20.0f;
constexpr float kTraversalCost = 1.0f;
constexpr float kEmptySideFactor = 0.8f;
constexpr float kThinFraction = 0.1f;

constexpr std::size_t kLocalEvents = 512;

// The events of the boxes on the axis, as sorted keys.
template <int Axis>
void CollectEvents(std::span<const BoundingBox> boxes, std::span<std::uint64_t>& keys,
                   KDTreeArray<std::uint64_t>& scratch)
{
    std::size_t count = 0;
    for (const BoundingBox& box : boxes) {
        const float minimum = box.min[Axis];
        const float maximum = box.max[Axis];
        if (minimum == maximum) {
            keys[count++] = EventKey({minimum, SplitEvent::kPlanar});
        } else {
            keys[count++] = EventKey({minimum, SplitEvent::kStart});
            keys[count++] = EventKey({maximum, SplitEvent::kEnd});
        }
    }
    keys = keys.first(count);
    SortEventKeys(keys, scratch);
}

[[gnu::always_inline]] inline float Sah(float lowerAreaRatio, float upperAreaRatio, std::size_t lower,
                                        std::size_t upper)
{
    const float cost = kTraversalCost + kObjectCost * (lowerAreaRatio * static_cast<float>(lower) +
                                                       upperAreaRatio * static_cast<float>(upper));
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
          nodeArea_(SurfaceArea(nodeBox))
    {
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

    float low_;
    float high_;
    float inverseExtent_;
    std::array<float, 3> extents_;
    float nodeArea_;
};

} // namespace

namespace {

// Nodes this large sweep their three axes on threads of their own.
constexpr std::size_t kAxesOnThreadsFrom = std::size_t{1} << 17;

struct Candidate {
    float cost;
    SplitChoice choice;
};

// Sweeps one axis; takes a candidate strictly cheaper than best, the first of equal ones.
template <int Axis>
void SweepAxis(std::span<const BoundingBox> boxes, const BoundingBox& nodeBox, std::span<std::uint64_t> space,
               KDTreeArray<std::uint64_t>& scratch, Candidate& best)
{
    const float low = nodeBox.min[Axis];
    const float high = nodeBox.max[Axis];
    if (high - low == 0.0f)
        return;
    const bool flat = IsFlat(nodeBox);
    std::span<std::uint64_t> keys = space;
    CollectEvents<Axis>(boxes, keys, scratch);
    const AxisCost<Axis> cost(nodeBox);

    std::size_t lower = 0;
    std::size_t upper = boxes.size();
    for (std::size_t i = 0; i < keys.size();) {
        // One position: its ends, planar boxes and starts, in that order.
        const std::uint64_t positionBits = keys[i] >> 2;
        std::size_t counts[3] = {0, 0, 0};
        for (; i < keys.size() && keys[i] >> 2 == positionBits; ++i)
            ++counts[keys[i] & 3u];
        const std::size_t planars = counts[SplitEvent::kPlanar];
        upper -= counts[SplitEvent::kEnd] + planars;

        const float position = EventFromKey(positionBits << 2).position;
        const bool inside = low < position && position < high;
        const bool boundary = position == low || position == high;
        if (inside || (boundary && !flat)) {
            const SplitCostResult result = cost(position, lower, planars, upper);
            if (result.cost < best.cost)
                best = {result.cost, {static_cast<std::uint8_t>(Axis), position,
                                      static_cast<std::uint8_t>(result.side == 0 ? 1 : 0)}};
        }
        lower += planars + counts[SplitEvent::kStart];
    }
}

void SweepAxis(int axis, std::span<const BoundingBox> boxes, const BoundingBox& nodeBox,
               std::span<std::uint64_t> space, KDTreeArray<std::uint64_t>& scratch, Candidate& best)
{
    if (axis == 0)
        SweepAxis<0>(boxes, nodeBox, space, scratch, best);
    else if (axis == 1)
        SweepAxis<1>(boxes, nodeBox, space, scratch, best);
    else
        SweepAxis<2>(boxes, nodeBox, space, scratch, best);
}

// The same answer as one axis after the other: each axis keeps its first cheapest candidate
// and a later axis wins only when strictly cheaper.
SplitChoice SweepAxesOnThreads(std::span<const BoundingBox> boxes, const BoundingBox& nodeBox, float leafCost)
{
    std::array<Candidate, 3> best;
    RunOnThreads(3, 3, [&](std::size_t axis) {
        KDTreeArray<std::uint64_t> keys(2 * boxes.size());
        KDTreeArray<std::uint64_t> scratch;
        best[axis] = {leafCost, {}};
        SweepAxis(static_cast<int>(axis), boxes, nodeBox, keys, scratch, best[axis]);
    });
    Candidate chosen{leafCost, {}};
    for (const Candidate& axisBest : best)
        if (axisBest.cost < chosen.cost)
            chosen = axisBest;
    return chosen.choice;
}

} // namespace

SplitChoice ExhaustiveSweepSplitter::FindSplit(std::span<const BoundingBox> boxes, const BoundingBox& nodeBox) const
{
    const std::size_t entries = boxes.size();
    const float leafCost = kObjectCost * static_cast<float>(entries);
    if (entries >= kAxesOnThreadsFrom)
        return SweepAxesOnThreads(boxes, nodeBox, leafCost);

    // Small nodes, by far the most, sort on the stack.
    std::array<std::uint64_t, kLocalEvents> local;
    KDTreeArray<std::uint64_t> heap;
    KDTreeArray<std::uint64_t> scratch;
    if (2 * entries > local.size())
        heap.resize(2 * entries);
    const std::span<std::uint64_t> space = heap.empty() ? std::span<std::uint64_t>(local) : std::span(heap);
    Candidate best{leafCost, {}};
    SweepAxis<0>(boxes, nodeBox, space, scratch, best);
    SweepAxis<1>(boxes, nodeBox, space, scratch, best);
    SweepAxis<2>(boxes, nodeBox, space, scratch, best);
    return best.choice;
}

SplitCostResult ExhaustiveSweepSplitter::SplitCost(float position, int axis, std::size_t lower, std::size_t planar,
                                                   std::size_t upper, const BoundingBox& nodeBox)
{
    if (axis == 0)
        return AxisCost<0>(nodeBox)(position, lower, planar, upper);
    if (axis == 1)
        return AxisCost<1>(nodeBox)(position, lower, planar, upper);
    return AxisCost<2>(nodeBox)(position, lower, planar, upper);
}

float ExhaustiveSweepSplitter::SahCost(float lowerAreaRatio, float upperAreaRatio, std::size_t lower,
                                       std::size_t upper)
{
    return Sah(lowerAreaRatio, upperAreaRatio, lower, upper);
}

} // namespace Orvex
