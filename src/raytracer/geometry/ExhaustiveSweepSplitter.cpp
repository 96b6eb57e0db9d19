#include "geometry/ExhaustiveSweepSplitter.h"

#include "geometry/BoxOperations.h"
#include "geometry/BuildThreads.h"
#include "geometry/SplitEventSort.h"

#include <array>
#include <span>
#include <vector>

namespace Orvex {

namespace {

constexpr float kObjectCost = 20.0f;
constexpr float kTraversalCost = 1.0f;
constexpr float kEmptySideFactor = 0.8f;
constexpr float kThinFraction = 0.1f;

constexpr std::size_t kLocalEvents = 512;

// The events of the boxes on the axis, as sorted keys.
void CollectEvents(std::span<const BoundingBox> boxes, int axis, std::span<std::uint64_t>& keys,
                   std::vector<std::uint64_t>& scratch)
{
    std::size_t count = 0;
    for (const BoundingBox& box : boxes) {
        if (box.min[axis] == box.max[axis]) {
            keys[count++] = EventKey({box.min[axis], SplitEvent::kPlanar});
        } else {
            keys[count++] = EventKey({box.min[axis], SplitEvent::kStart});
            keys[count++] = EventKey({box.max[axis], SplitEvent::kEnd});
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

// Inlined into the sweep, which asks it for every candidate.
[[gnu::always_inline]] inline SplitCostResult Cost(float position, int axis, std::size_t lower,
                                                   std::size_t planar, std::size_t upper,
                                                   const BoundingBox& nodeBox)
{
    const float low = nodeBox.min[axis];
    const float high = nodeBox.max[axis];
    const float inverseExtent = 1.0f / (high - low);
    const bool lowerThin = !((position - low) * inverseExtent >= kThinFraction);
    const bool upperThin = !((high - position) * inverseExtent >= kThinFraction);

    const BoxPair parts = Split(nodeBox, axis, position);
    const float nodeArea = SurfaceArea(nodeBox);
    const float lowerRatio = SurfaceArea(parts.lower) / nodeArea;
    const float upperRatio = SurfaceArea(parts.upper) / nodeArea;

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

} // namespace

namespace {

// Nodes this large sweep their three axes on threads of their own.
constexpr std::size_t kAxesOnThreadsFrom = std::size_t{1} << 17;

struct Candidate {
    float cost;
    SplitChoice choice;
};

// Sweeps one axis; takes a candidate strictly cheaper than best, the first of equal ones.
void SweepAxis(std::span<const BoundingBox> boxes, const BoundingBox& nodeBox, int axis,
               std::span<std::uint64_t> space, std::vector<std::uint64_t>& scratch, Candidate& best)
{
    const float low = nodeBox.min[axis];
    const float high = nodeBox.max[axis];
    if (high - low == 0.0f)
        return;
    const bool flat = IsFlat(nodeBox);
    std::span<std::uint64_t> keys = space;
    CollectEvents(boxes, axis, keys, scratch);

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
            const SplitCostResult result = Cost(position, axis, lower, planars, upper, nodeBox);
            if (result.cost < best.cost)
                best = {result.cost, {static_cast<std::uint8_t>(axis), position,
                                      static_cast<std::uint8_t>(result.side == 0 ? 1 : 0)}};
        }
        lower += planars + counts[SplitEvent::kStart];
    }
}

// The same answer as one axis after the other: each axis keeps its first cheapest candidate
// and a later axis wins only when strictly cheaper.
SplitChoice SweepAxesOnThreads(std::span<const BoundingBox> boxes, const BoundingBox& nodeBox, float leafCost)
{
    std::array<Candidate, 3> best;
    RunOnThreads(3, 3, [&](std::size_t axis) {
        std::vector<std::uint64_t> keys(2 * boxes.size());
        std::vector<std::uint64_t> scratch;
        best[axis] = {leafCost, {}};
        SweepAxis(boxes, nodeBox, static_cast<int>(axis), keys, scratch, best[axis]);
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
    std::vector<std::uint64_t> heap;
    std::vector<std::uint64_t> scratch;
    if (2 * entries > local.size())
        heap.resize(2 * entries);
    const std::span<std::uint64_t> space = heap.empty() ? std::span<std::uint64_t>(local) : std::span(heap);
    Candidate best{leafCost, {}};
    for (int axis = 0; axis < 3; ++axis)
        SweepAxis(boxes, nodeBox, axis, space, scratch, best);
    return best.choice;
}

SplitCostResult ExhaustiveSweepSplitter::SplitCost(float position, int axis, std::size_t lower, std::size_t planar,
                                                   std::size_t upper, const BoundingBox& nodeBox)
{
    return Cost(position, axis, lower, planar, upper, nodeBox);
}

float ExhaustiveSweepSplitter::SahCost(float lowerAreaRatio, float upperAreaRatio, std::size_t lower,
                                       std::size_t upper)
{
    return Sah(lowerAreaRatio, upperAreaRatio, lower, upper);
}

} // namespace Orvex
