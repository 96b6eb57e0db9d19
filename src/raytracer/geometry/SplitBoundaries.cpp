#include "geometry/SplitBoundaries.h"

#include "geometry/BuildThreads.h"

#include <algorithm>
#include <utility>

namespace Orvex {

namespace {

// Nodes this large do their axes, and then their lists, on threads of their own.
constexpr std::size_t kOnThreadsFrom = std::size_t{1} << 16;

template <class Body>
void ForEachAxis(std::size_t entries, Body&& body)
{
    if (entries >= kOnThreadsFrom) {
        RunOnThreads(3, 3, [&](std::size_t axis) { body(static_cast<int>(axis)); });
        return;
    }
    for (int axis = 0; axis < 3; ++axis)
        body(axis);
}

// The body for each axis and each list of an axis; on threads, with sorting room of its own.
template <class Body>
void ForEachList(std::size_t entries, BoundaryRoutes& room, Body&& body)
{
    constexpr NodeBoundaries::List lists[3] = {NodeBoundaries::kStarts, NodeBoundaries::kEnds,
                                               NodeBoundaries::kPlanars};
    if (entries >= kOnThreadsFrom) {
        RunOnThreads(9, 9, [&](std::size_t job) {
            KDTreeArray<BoundaryEvent> scratch;
            body(static_cast<int>(job / 3), lists[job % 3], scratch);
        });
        return;
    }
    for (int axis = 0; axis < 3; ++axis)
        for (const NodeBoundaries::List list : lists)
            body(axis, list, room.axes[axis].scratch);
}

constexpr std::size_t kSortedAsTheyComeBelow = 24;

using ListLengths = std::array<std::size_t, 3>;

// Writes the boundaries of the boxes on the axis to the lists, the entries numbered by the
// places given; few are sorted as they come, the most common case by far. The lengths written.
template <class Places>
ListLengths CollectBoundaries(std::span<const BoundingBox> boxes, int axis, const Places& places, std::size_t count,
                              const std::array<BoundaryEvent*, 3>& lists)
{
    const bool few = count < kSortedAsTheyComeBelow;
    const auto put = [few](BoundaryEvent* list, std::size_t& length, BoundaryEvent event) {
        std::size_t at = length++;
        if (few)
            for (; at > 0 && list[at - 1] > event; --at)
                list[at] = list[at - 1];
        list[at] = event;
    };
    ListLengths lengths{};
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t entry = places(k);
        const BoundingBox& box = boxes[entry];
        const float minimum = box.min[axis];
        const float maximum = box.max[axis];
        if (minimum == maximum) {
            put(lists[NodeBoundaries::kPlanars], lengths[NodeBoundaries::kPlanars], MakeBoundary(minimum, entry));
        } else {
            put(lists[NodeBoundaries::kStarts], lengths[NodeBoundaries::kStarts], MakeBoundary(minimum, entry));
            put(lists[NodeBoundaries::kEnds], lengths[NodeBoundaries::kEnds], MakeBoundary(maximum, entry));
        }
    }
    return lengths;
}

// Sorts a list that CollectBoundaries wrote for count boxes, and closes it.
void CloseList(BoundaryEvent* list, std::size_t length, std::size_t count, KDTreeArray<BoundaryEvent>& scratch)
{
    if (count >= kSortedAsTheyComeBelow)
        SortBoundaries({list, length}, scratch);
    list[length] = kBoundaryListEnd;
}

// Routes one sorted list of the parent to the children, merging in each child's sorted parts,
// and closes the lists written. The sides are picked by index, not by branch: they alternate
// at random.
void RouteList(const BoundaryEvent* from, const std::uint32_t* routes, const BoundaryEvent* lowerParts,
               const BoundaryEvent* upperParts, BoundaryEvent* lower, BoundaryEvent* upper)
{
    // Side 2 takes the clipped entries' boundaries and keeps none.
    BoundaryEvent dropped;
    static constexpr BoundaryEvent kNoParts = kBoundaryListEnd;
    BoundaryEvent* out[3] = {lower, upper, &dropped};
    const BoundaryEvent* parts[3] = {lowerParts, upperParts, &kNoParts};
    for (; *from != kBoundaryListEnd; ++from) {
        const std::uint32_t route = routes[BoundaryEntry(*from)];
        const std::size_t side = route == kClippedEntry ? 2 : route >> 31;
        const BoundaryEvent event = (*from & ~BoundaryEvent{0xFFFFFFFFu}) | (route & ~kUpperEntry);
        while (*parts[side] < event)
            *out[side]++ = *parts[side]++;
        *out[side] = event;
        out[side] += side != 2 ? 1 : 0;
    }
    for (std::size_t side = 0; side < 2; ++side) {
        while (*parts[side] != kBoundaryListEnd)
            *out[side]++ = *parts[side]++;
        *out[side] = kBoundaryListEnd;
    }
}

} // namespace

void NodeBoundaries::Reserve(std::size_t entries)
{
    room = entries + 1;
    for (KDTreeArray<BoundaryEvent>& list : events)
        list.resize(3 * room);
}

void SortNodeBoundaries(std::span<const BoundingBox> boxes, NodeBoundaries& boundaries, BoundaryRoutes& room)
{
    boundaries.Reserve(boxes.size());
    std::array<ListLengths, 3> lengths;
    ForEachAxis(boxes.size(), [&](int axis) {
        lengths[axis] = CollectBoundaries(
            boxes, axis, [](std::size_t k) { return static_cast<std::uint32_t>(k); }, boxes.size(),
            {boundaries.Get(axis, NodeBoundaries::kStarts), boundaries.Get(axis, NodeBoundaries::kEnds),
             boundaries.Get(axis, NodeBoundaries::kPlanars)});
    });
    ForEachList(boxes.size(), room, [&](int axis, NodeBoundaries::List list, KDTreeArray<BoundaryEvent>& scratch) {
        CloseList(boundaries.Get(axis, list), lengths[axis][list], boxes.size(), scratch);
    });
}

void SplitNodeBoundaries(const NodeBoundaries& parent, BoundaryRoutes& routes, std::span<const BoundingBox> lowerBoxes,
                         std::span<const BoundingBox> upperBoxes, NodeBoundaries& lower, NodeBoundaries& upper)
{
    lower.Reserve(lowerBoxes.size());
    upper.Reserve(upperBoxes.size());
    // Per axis and child, the boundaries of the parts, lying as a node's do.
    std::array<std::array<std::array<BoundaryEvent*, 3>, 2>, 3> parts;
    ForEachAxis(routes.routes.size(), [&](int axis) {
        BoundaryRoutes::AxisRoom& room = routes.axes[axis];
        const std::span<const BoundingBox> boxes[2] = {lowerBoxes, upperBoxes};
        for (int side = 0; side < 2; ++side) {
            const KDTreeArray<std::uint32_t>& clipped = routes.clipped[side];
            const std::size_t partsRoom = clipped.size() + 1;
            room.parts[side].resize(3 * partsRoom);
            std::array<BoundaryEvent*, 3>& lists = parts[axis][side];
            for (int list = 0; list < 3; ++list)
                lists[list] = room.parts[side].data() + list * partsRoom;
            const ListLengths lengths = CollectBoundaries(
                boxes[side], axis, [&](std::size_t k) { return clipped[k]; }, clipped.size(), lists);
            for (int list = 0; list < 3; ++list)
                CloseList(lists[list], lengths[list], clipped.size(), room.scratch);
        }
    });
    ForEachList(routes.routes.size(), routes,
                [&](int axis, NodeBoundaries::List list, KDTreeArray<BoundaryEvent>&) {
                    RouteList(parent.Get(axis, list), routes.routes.data(), parts[axis][0][list],
                              parts[axis][1][list], lower.Get(axis, list), upper.Get(axis, list));
                });
}

} // namespace Orvex
