#include "geometry/ExhaustiveSweepSplitter.h"

#include "geometry/BoxOperations.h"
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

SplitChoice ExhaustiveSweepSplitter::FindSplit(std::span<const BoundingBox> boxes, const BoundingBox& nodeBox) const
{
    SplitChoice choice;
    const std::size_t entries = boxes.size();
    float best = kObjectCost * static_cast<float>(entries);
    const bool flat = IsFlat(nodeBox);
    // Small nodes, by far the most, sort on the stack.
    std::array<std::uint64_t, kLocalEvents> local;
    std::vector<std::uint64_t> heap;
    std::vector<std::uint64_t> scratch;
    if (2 * entries > local.size())
        heap.resize(2 * entries);
    const std::span<std::uint64_t> space = heap.empty() ? std::span<std::uint64_t>(local) : std::span(heap);

    for (int axis = 0; axis < 3; ++axis) {
        const float low = nodeBox.min[axis];
        const float high = nodeBox.max[axis];
        if (high - low == 0.0f)
            continue;
        std::span<std::uint64_t> keys = space;
        CollectEvents(boxes, axis, keys, scratch);

        std::size_t lower = 0;
        std::size_t upper = entries;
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
                if (result.cost < best) {
                    best = result.cost;
                    choice.axis = static_cast<std::uint8_t>(axis);
                    choice.position = position;
                    choice.planarLeft = result.side == 0 ? 1 : 0;
                }
            }
            lower += planars + counts[SplitEvent::kStart];
        }
    }
    return choice;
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
