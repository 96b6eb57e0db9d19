/*
 * Does the part of the tree build that is independent of the object type: entering objects as
 * world boxes, recycling entry lists, writing nodes and joining separately built subtrees.
 * Assemble depends on its order: Emit walks the top on one thread and fixes every position, Graft
 * then fills the reserved ranges on several threads, and the top's interior nodes are written
 * last. FinishBuild sizes the stacks from the maximum depth, which has to be settled by then.
 */
#include "geometry/KDTree.h"

#include "foundation/Team.h"
#include "geometry/BoxOperations.h"
#include "geometry/BuildThreads.h"
#include "geometry/KDTreeBuild.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace Orvex {

int DefaultMaxDepth(std::size_t objectCount)
{
    // The floor of 1 keeps the logarithm finite for an empty set. 1000 objects give 1.3 * 9.97 =
    // 12.96, rounded up to 13, so a depth of 21; one object gives 8.
    const double n = static_cast<double>(std::max<std::size_t>(objectCount, 1));
    return 8 + static_cast<int>(std::ceil(1.3 * std::log(n) / std::log(2.0)));
}

namespace {

// Word 0 must keep bit 31 clear, so counts, list positions and offsets are checked against int32.
std::uint32_t Word0Value(std::size_t value)
{
    // numeric_cast throws when the value does not fit, so an oversized tree ends the build instead
    // of storing a wrapped number.
    return static_cast<std::uint32_t>(boost::numeric_cast<std::int32_t>(value));
}

KDTreeNode InteriorOver(std::size_t node, std::size_t children, const KDTreeNode& split)
{
    // The offset counts bytes from the node itself: with 8-byte nodes, node 2 with its children at
    // 7 stores 40.
    const std::uint32_t offset = Word0Value((children - node) * sizeof(KDTreeNode));
    return KDTreeNode::Interior(offset, split.Axis(), split.SplitPosition());
}

} // namespace

std::size_t KDTree::BuildThreadCount() const
{
    return buildThreads_ != 0 ? buildThreads_ : static_cast<std::size_t>(GetProcessorCount());
}

std::size_t KDTree::SpareLists::Room(const Entries& entries)
{
    // Three events per entry plus three spare ones: a capacity of 300 is room for 99 entries.
    // Lists without boundary storage count as no room, and the test before the subtraction keeps
    // zero from wrapping to a huge value.
    const std::size_t boundaries = entries.boundaries.events[0].capacity() / 3;
    return std::min({entries.indices.capacity(), entries.boxes.capacity(), boundaries > 0 ? boundaries - 1 : 0});
}

KDTree::Entries KDTree::SpareLists::Take(std::size_t entries)
{
    auto best = lists_.end();
    for (auto list = lists_.begin(); list != lists_.end(); ++list)
        if (Room(*list) >= entries && (best == lists_.end() || Room(*list) < Room(*best)))
            best = list;
    if (best == lists_.end())
        return {};
    // The last list fills the gap, so the order of the spare lists means nothing. The taken list
    // still holds its old contents.
    Entries taken = std::move(*best);
    *best = std::move(lists_.back());
    lists_.pop_back();
    return taken;
}

void KDTree::SpareLists::Keep(Entries& entries)
{
    lists_.push_back(std::move(entries));
    // Moving leaves the routed flag as it was; the reset makes the caller's entries truly empty.
    entries = {};
}

void KDTree::Assemble(Subtree& tree, const std::deque<TopNode>& top, std::deque<Subtree>& subtrees,
                      std::size_t threads)
{
    // Sized once: growing hundreds of megabytes step by step would copy and fault them again.
    std::size_t nodes = top.size();
    std::size_t leafIndices = tree.leafIndices.size();
    for (const Subtree& subtree : subtrees) {
        // A subtree's root takes the slot its top node already counts, hence one less.
        nodes += subtree.nodes.size() - 1;
        leafIndices += subtree.leafIndices.size();
    }
    // A leaf of one entry keeps the index in its node, so only larger leaves need room in the
    // list.
    for (const TopNode& node : top)
        if (node.subtree < 0 && node.choice.axis == SplitChoice::kLeaf && node.entries.indices.size() > 1)
            leafIndices += node.entries.indices.size();
    tree.nodes.reserve(nodes);
    tree.leafIndices.reserve(leafIndices);

    std::vector<GraftPlace> places(subtrees.size());
    std::vector<PlacedNode> interiors;
    // The root must already exist as node 0, because Emit only appends children behind it.
    Emit(tree, 0, top, 0, subtrees, places, interiors);
    // Emit has given each subtree its own range and nothing resizes the arrays from here on, so
    // the grafts need no lock. Each subtree's memory is released as soon as it is copied.
    RunOnThreads(subtrees.size(), threads, [&](std::size_t k) {
        Graft(tree, places[k], subtrees[k]);
        subtrees[k] = {};
    });
    for (const PlacedNode& interior : interiors)
        tree.nodes[interior.node] = interior.value;
}

void KDTree::Emit(Subtree& tree, std::size_t node, const std::deque<TopNode>& top, std::size_t t,
                  const std::deque<Subtree>& subtrees, std::vector<GraftPlace>& places,
                  std::vector<PlacedNode>& interiors)
{
    const TopNode& source = top[t];
    if (source.subtree >= 0) {
        const auto k = static_cast<std::size_t>(source.subtree);
        // The place is taken before the arrays grow: with 5 nodes laid out, a subtree of 8 gets
        // base 5 and the array grows to 12.
        places[k] = {node, tree.nodes.size(), tree.leafIndices.size()};
        tree.nodes.resize(tree.nodes.size() + subtrees[k].nodes.size() - 1);
        tree.leafIndices.resize(tree.leafIndices.size() + subtrees[k].leafIndices.size());
        return;
    }
    if (source.choice.axis == SplitChoice::kLeaf) {
        MakeLeaf(tree, node, source.entries);
        return;
    }
    interiors.push_back(AppendChildren(tree, node, source.choice.axis, source.choice.position));
    // Read before the recursion, which appends more nodes. Finishing the lower child first gives
    // the depth-first order.
    const std::size_t children = tree.nodes.size() - 2;
    Emit(tree, children, top, source.lower, subtrees, places, interiors);
    Emit(tree, children + 1, top, source.lower + 1, subtrees, places, interiors);
}

void KDTree::MakeLeaf(Subtree& tree, std::size_t node, const Entries& entries)
{
    const std::uint32_t count = Word0Value(entries.indices.size());
    std::uint32_t first = 0;
    // Word 0 means the object itself for one entry and a list position for more; an empty leaf
    // stores 0.
    if (count == 1) {
        first = entries.indices.front();
    } else if (count > 1) {
        first = Word0Value(tree.leafIndices.size());
        tree.leafIndices.insert(tree.leafIndices.end(), entries.indices.begin(), entries.indices.end());
    }
    tree.nodes[node] = KDTreeNode::Leaf(first, count);
}

KDTree::PlacedNode KDTree::AppendChildren(Subtree& tree, std::size_t node, int axis, float position)
{
    const std::size_t children = tree.nodes.size();
    tree.nodes.resize(children + 2);
    // The inner node only carries axis and position; its zero offset is replaced.
    return {node, InteriorOver(node, children, KDTreeNode::Interior(0, axis, position))};
}

std::size_t KDTree::MakeInterior(Subtree& tree, std::size_t node, int axis, float position)
{
    // The right side is evaluated first, so the element is looked up after the append may have
    // moved the array.
    tree.nodes[node] = AppendChildren(tree, node, axis, position).value;
    return tree.nodes.size() - 2;
}

void KDTree::Graft(Subtree& tree, const GraftPlace& place, const Subtree& subtree)
{
    // Subtree node i > 0 lands at base + i - 1; interior offsets below the root are
    // relative and move with their nodes, leaf list positions shift by the list's base.
    const auto moved = [&](const KDTreeNode& n) {
        // Leaves with fewer than two entries hold no list position and must not be shifted. With a
        // leaf base of 100, a larger leaf at position 4 moves to 104.
        if (n.IsInterior() || n.Count() < 2)
            return n;
        return KDTreeNode::Leaf(Word0Value(place.leafBase + n.word0), n.Count());
    };
    const KDTreeNode& root = subtree.nodes.front();
    // The root lands away from its children, so its offset is worked out anew: children at 1 with
    // base 5 go to 5, and a root placed at node 2 then stores (5 - 2) * 8 = 24.
    tree.nodes[place.node] =
        root.IsInterior() ? InteriorOver(place.node, place.base + (root.ChildOffset() >> 3) - 1, root) : moved(root);
    const auto to = [](auto& list, std::size_t at) { return list.begin() + static_cast<std::ptrdiff_t>(at); };
    std::transform(subtree.nodes.begin() + 1, subtree.nodes.end(), to(tree.nodes, place.base), moved);
    std::copy(subtree.leafIndices.begin(), subtree.leafIndices.end(), to(tree.leafIndices, place.leafBase));
}

void KDTree::FinishBuild()
{
    // A depth still at -1 would become an enormous size in this cast.
    stacks_.Allocate(static_cast<std::size_t>(GetProcessorCount()), static_cast<std::size_t>(maxDepth_));
}

namespace {

// The box cut into four slabs along its longest axis.
std::array<BoundingBox, 4> QuarterSlabs(const BoundingBox& box)
{
    const int axis = LongestAxis(box);
    const float minimum = box.min[axis];
    const float extent = box.max[axis] - minimum;
    // A box from 2 to 10 is cut at 4, 6 and 8. Neighbours share the same cut value and the last
    // one is the box's own maximum, so rounding opens no gap.
    const float cuts[5] = {minimum, minimum + 0.25f * extent, minimum + 0.5f * extent,
                           minimum + 0.75f * extent, box.max[axis]};
    std::array<BoundingBox, 4> slabs;
    for (int k = 0; k < 4; ++k) {
        slabs[k] = box;
        slabs[k].min[axis] = cuts[k];
        slabs[k].max[axis] = cuts[k + 1];
    }
    return slabs;
}

const Matrix3x4& IdentityMatrix()
{
    // Initialised once even when several threads enter objects at the same time.
    static const Matrix3x4 identity = TransformPair::Identity().forward;
    return identity;
}

// Under the identity the four slabs of such a box fill it, up to rounding far below the two
// thirds the test asks: the box goes in whole without the slabs being worked out.
bool SlabsFillUntransformed(const ObjectBounds& object)
{
    const BoundingBox& box = object.box;
    // Finite corners are not enough, since a huge box can still overflow its volume to infinity.
    return object.transform.forward == IdentityMatrix() && IsValid(box) && std::isfinite(Volume(box)) &&
           std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
           std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

// A finite box mapped through the identity, bit for bit: each corner coordinate x becomes
// x·1 + y·0 + z·0 + 0, which is x except that -0 becomes +0. Only the identity's own bits
// qualify; one with a -0 entry also compares equal to it but can keep a -0.
std::optional<BoundingBox> UnderExactIdentity(const ObjectBounds& object)
{
    if (std::memcmp(object.transform.forward.data(), IdentityMatrix().data(), sizeof(Matrix3x4)) != 0)
        return std::nullopt;
    const BoundingBox& box = object.box;
    return BoundingBox{{box.min.x + 0.0f, box.min.y + 0.0f, box.min.z + 0.0f},
                       {box.max.x + 0.0f, box.max.y + 0.0f, box.max.z + 0.0f}};
}

void Enter(KDTreeArray<std::uint32_t>& indices, KDTreeArray<BoundingBox>& boxes, BoundingBox& bounds,
           const BoundingBox& box, std::uint32_t j)
{
    // Index and box are appended together, so both lists stay parallel; the same j may appear in
    // several entries.
    indices.push_back(j);
    boxes.push_back(box);
    bounds.Extend(box);
}

} // namespace

void AddObject(KDTreeArray<std::uint32_t>& indices, KDTreeArray<BoundingBox>& boxes, BoundingBox& bounds,
               const ObjectBounds& object, std::uint32_t j)
{
    const Matrix3x4& forward = object.transform.forward;
    if (SlabsFillUntransformed(object)) {
        // A mesh's triangles all come here: their eight corners are not mapped one by one.
        const std::optional<BoundingBox> same = UnderExactIdentity(object);
        // Validity has been tested already. The general transform remains for an identity that
        // holds a negative zero.
        Enter(indices, boxes, bounds, same ? *same : object.box.Transform(forward), j);
        return;
    }
    std::array<BoundingBox, 4> slabs = QuarterSlabs(object.box);
    float slabVolume = 0.0f;
    for (BoundingBox& slab : slabs) {
        slab.TransformInPlace(forward);
        slabVolume += Volume(slab);
    }
    const BoundingBox whole = object.box.Transform(forward);
    // Slabs pay off for long objects lying askew: a thin rod turned 45 degrees in a plane has slab
    // boxes of about 1/16 of the whole each, together 1/4, so it is entered as slabs. If both
    // volumes are 0 the test holds and the box goes in whole; a NaN volume fails it and leaves the
    // decision to each slab's validity.
    if (slabVolume >= 0.6666667f * Volume(whole)) {
        if (IsValid(whole))
            Enter(indices, boxes, bounds, whole, j);
        return;
    }
    for (const BoundingBox& slab : slabs)
        if (IsValid(slab))
            Enter(indices, boxes, bounds, slab, j);
}

} // namespace Orvex
