#include "geometry/ExhaustiveSweepSplitter.h"

#include "geometry/BoxOperations.h"

#include <algorithm>
#include <vector>

namespace Orvex {

namespace {

constexpr float kObjectCost = 20.0f;
constexpr float kTraversalCost = 1.0f;
constexpr float kEmptySideFactor = 0.8f;
constexpr float kThinFraction = 0.1f;

void CollectEvents(std::span<const BoundingBox> boxes, int axis, std::vector<SplitEvent>& events)
{
    events.clear();
    for (const BoundingBox& box : boxes) {
        if (box.min[axis] == box.max[axis]) {
            events.push_back({box.min[axis], SplitEvent::kPlanar});
        } else {
            events.push_back({box.min[axis], SplitEvent::kStart});
            events.push_back({box.max[axis], SplitEvent::kEnd});
        }
    }
    std::sort(events.begin(), events.end());
}

// Events of one kind at the position, from i on; advances i past them.
std::size_t CountAt(const std::vector<SplitEvent>& events, std::size_t& i, float position, std::int32_t kind)
{
    std::size_t count = 0;
    while (i < events.size() && events[i].position == position && events[i].kind == kind) {
        ++count;
        ++i;
    }
    return count;
}

} // namespace

SplitChoice ExhaustiveSweepSplitter::FindSplit(std::span<const BoundingBox> boxes, const BoundingBox& nodeBox) const
{
    SplitChoice choice;
    const std::size_t entries = boxes.size();
    float best = kObjectCost * static_cast<float>(entries);
    const bool flat = IsFlat(nodeBox);
    std::vector<SplitEvent> events;
    events.reserve(2 * entries);

    for (int axis = 0; axis < 3; ++axis) {
        const float low = nodeBox.min[axis];
        const float high = nodeBox.max[axis];
        if (high - low == 0.0f)
            continue;
        CollectEvents(boxes, axis, events);

        std::size_t lower = 0;
        std::size_t upper = entries;
        for (std::size_t i = 0; i < events.size();) {
            const float position = events[i].position;
            const std::size_t ends = CountAt(events, i, position, SplitEvent::kEnd);
            const std::size_t planars = CountAt(events, i, position, SplitEvent::kPlanar);
            const std::size_t starts = CountAt(events, i, position, SplitEvent::kStart);
            upper -= ends + planars;

            const bool inside = low < position && position < high;
            const bool boundary = position == low || position == high;
            if (inside || (boundary && !flat)) {
                const SplitCostResult result = SplitCost(position, axis, lower, planars, upper, nodeBox);
                if (result.cost < best) {
                    best = result.cost;
                    choice.axis = static_cast<std::uint8_t>(axis);
                    choice.position = position;
                    choice.planarLeft = result.side == 0 ? 1 : 0;
                }
            }
            lower += planars + starts;
        }
    }
    return choice;
}

SplitCostResult ExhaustiveSweepSplitter::SplitCost(float position, int axis, std::size_t lower, std::size_t planar,
                                                   std::size_t upper, const BoundingBox& nodeBox)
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
            return kRejected;
        return SahCost(lowerRatio, upperRatio, below, above);
    };
    if (planar == 0)
        return {cost(lower, upper), 0};
    const float planarBelow = cost(lower + planar, upper);
    const float planarAbove = cost(lower, planar + upper);
    if (planarBelow < planarAbove)
        return {planarBelow, 0};
    return {planarAbove, 1};
}

float ExhaustiveSweepSplitter::SahCost(float lowerAreaRatio, float upperAreaRatio, std::size_t lower,
                                       std::size_t upper)
{
    const float cost = kTraversalCost + kObjectCost * (lowerAreaRatio * static_cast<float>(lower) +
                                                       upperAreaRatio * static_cast<float>(upper));
    return lower == 0 || upper == 0 ? cost * kEmptySideFactor : cost;
}

} // namespace Orvex
