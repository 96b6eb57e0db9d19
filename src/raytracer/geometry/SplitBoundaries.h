#pragma once
// A node's box boundaries on every axis, sorted, as the sweep reads them. The root's are sorted
// once; a split hands each child the boundaries of the entries it keeps whole, still in order,
// merged with those of the parts of clipped entries, which alone are sorted anew.
#include "foundation/BoundingBox.h"
#include "geometry/KDTreeArray.h"
#include "geometry/SplitEventSort.h"

#include <array>
#include <cstdint>
#include <span>

namespace Orvex {

// Per axis three lists, each sorted and closed by kBoundaryListEnd: the starts, the ends (one
// each per box with extent on the axis) and the positions of boxes flat on it. Each list has
// room for one boundary per entry, so that all three are written in one pass.
struct NodeBoundaries {
    std::array<KDTreeArray<BoundaryEvent>, 3> events;
    std::size_t room = 0; // entries + 1

    enum List { kStarts = 0, kEnds = 1, kPlanars = 2 };
    const BoundaryEvent* Get(int axis, List list) const { return events[axis].data() + list * room; }
    BoundaryEvent* Get(int axis, List list) { return events[axis].data() + list * room; }
    // Room for the boundaries of this many entries.
    void Reserve(std::size_t entries);
};

// Where a split sends each entry of its node: kClippedEntry for one cut by the plane, else its
// place in the child's lists, with kUpperEntry set for the upper child.
inline constexpr std::uint32_t kUpperEntry = 0x80000000u;
inline constexpr std::uint32_t kClippedEntry = 0xFFFFFFFFu;

// The routes of one split, and the room its sorting reuses from node to node.
struct BoundaryRoutes {
    NodeBoundaries sorted; // of a node whose parent handed none down
    KDTreeArray<std::uint32_t> routes;                 // one per entry of the node
    std::array<KDTreeArray<std::uint32_t>, 2> clipped; // per child: its entries that are parts
    // Per axis, as the axes may be done on threads of their own: per child the parts'
    // boundaries, and sorting room.
    struct AxisRoom {
        std::array<KDTreeArray<BoundaryEvent>, 2> parts;
        KDTreeArray<BoundaryEvent> scratch;
    };
    std::array<AxisRoom, 3> axes;
};

// The boundaries of the boxes, which must number below 2^31.
void SortNodeBoundaries(std::span<const BoundingBox> boxes, NodeBoundaries& boundaries, BoundaryRoutes& room);

// The children's boundaries from their parent's and the routes; the boxes are the children's.
void SplitNodeBoundaries(const NodeBoundaries& parent, BoundaryRoutes& routes, std::span<const BoundingBox> lowerBoxes,
                         std::span<const BoundingBox> upperBoxes, NodeBoundaries& lower, NodeBoundaries& upper);

} // namespace Orvex
