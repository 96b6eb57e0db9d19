#include "geometry/KDTree.h"

#include "foundation/Team.h"
#include "geometry/BoxOperations.h"
#include "geometry/KDTreeBuild.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace Orvex {

int DefaultMaxDepth(std::size_t objectCount)
{
    const double n = static_cast<double>(std::max<std::size_t>(objectCount, 1));
    return 8 + static_cast<int>(std::ceil(1.3 * std::log(n) / std::log(2.0)));
}

namespace {

// Word 0 must keep bit 31 clear, so counts, list positions and offsets are checked against int32.
std::uint32_t Word0Value(std::size_t value)
{
    return static_cast<std::uint32_t>(boost::numeric_cast<std::int32_t>(value));
}

KDTreeNode InteriorOver(std::size_t node, std::size_t children, const KDTreeNode& split)
{
    const std::uint32_t offset = Word0Value((children - node) * sizeof(KDTreeNode));
    return KDTreeNode::Interior(offset, split.Axis(), split.SplitPosition());
}

} // namespace

std::size_t KDTree::BuildThreadCount() const
{
    return buildThreads_ != 0 ? buildThreads_ : static_cast<std::size_t>(GetProcessorCount());
}

void KDTree::Emit(Subtree& tree, std::size_t node, const std::vector<TopNode>& top, std::size_t t,
                  const std::vector<Subtree>& subtrees)
{
    const TopNode& source = top[t];
    if (source.subtree >= 0) {
        Graft(tree, node, subtrees[static_cast<std::size_t>(source.subtree)]);
        return;
    }
    if (source.choice.axis == SplitChoice::kLeaf) {
        MakeLeaf(tree, node, source.entries);
        return;
    }
    const std::size_t children = MakeInterior(tree, node, source.choice.axis, source.choice.position);
    Emit(tree, children, top, source.lower, subtrees);
    Emit(tree, children + 1, top, source.lower + 1, subtrees);
}

void KDTree::MakeLeaf(Subtree& tree, std::size_t node, const Entries& entries)
{
    const std::uint32_t count = Word0Value(entries.indices.size());
    std::uint32_t first = 0;
    if (count == 1) {
        first = entries.indices.front();
    } else if (count > 1) {
        first = Word0Value(tree.leafIndices.size());
        tree.leafIndices.insert(tree.leafIndices.end(), entries.indices.begin(), entries.indices.end());
    }
    tree.nodes[node] = KDTreeNode::Leaf(first, count);
}

std::size_t KDTree::MakeInterior(Subtree& tree, std::size_t node, int axis, float position)
{
    const std::size_t children = tree.nodes.size();
    tree.nodes.resize(children + 2);
    tree.nodes[node] = InteriorOver(node, children, KDTreeNode::Interior(0, axis, position));
    return children;
}

void KDTree::Graft(Subtree& tree, std::size_t node, const Subtree& subtree)
{
    // Subtree node i > 0 lands at base + i - 1; interior offsets below the root are
    // relative and move with their nodes, leaf list positions shift by the list's length.
    const std::size_t base = tree.nodes.size();
    const std::size_t leafBase = tree.leafIndices.size();
    const auto moved = [&](const KDTreeNode& n) {
        if (n.IsInterior() || n.Count() < 2)
            return n;
        return KDTreeNode::Leaf(Word0Value(leafBase + n.word0), n.Count());
    };
    const KDTreeNode& root = subtree.nodes.front();
    tree.nodes[node] = root.IsInterior() ? InteriorOver(node, base + (root.ChildOffset() >> 3) - 1, root) : moved(root);
    // resize grows the list geometrically, as one graft after another needs.
    tree.nodes.resize(base + subtree.nodes.size() - 1);
    const auto at = tree.nodes.begin() + static_cast<std::ptrdiff_t>(base);
    std::transform(subtree.nodes.begin() + 1, subtree.nodes.end(), at, moved);
    tree.leafIndices.insert(tree.leafIndices.end(), subtree.leafIndices.begin(), subtree.leafIndices.end());
}

void KDTree::FinishBuild()
{
    stacks_.Allocate(static_cast<std::size_t>(GetProcessorCount()), static_cast<std::size_t>(maxDepth_));
}

namespace {

// The box cut into four slabs along its longest axis.
std::array<BoundingBox, 4> QuarterSlabs(const BoundingBox& box)
{
    const int axis = LongestAxis(box);
    const float minimum = box.min[axis];
    const float extent = box.max[axis] - minimum;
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

// Under the identity the four slabs of such a box fill it, up to rounding far below the two
// thirds the test asks: the box goes in whole without the slabs being worked out.
bool SlabsFillUntransformed(const ObjectBounds& object)
{
    static const Matrix3x4 identity = TransformPair::Identity().forward;
    const BoundingBox& box = object.box;
    return object.transform.forward == identity && IsValid(box) && std::isfinite(Volume(box)) &&
           std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
           std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

void Enter(std::vector<std::uint32_t>& indices, std::vector<BoundingBox>& boxes, BoundingBox& bounds,
           const BoundingBox& box, std::uint32_t j)
{
    indices.push_back(j);
    boxes.push_back(box);
    bounds.Extend(box);
}

} // namespace

void AddObject(std::vector<std::uint32_t>& indices, std::vector<BoundingBox>& boxes, BoundingBox& bounds,
               const ObjectBounds& object, std::uint32_t j)
{
    const Matrix3x4& forward = object.transform.forward;
    if (SlabsFillUntransformed(object)) {
        Enter(indices, boxes, bounds, object.box.Transform(forward), j);
        return;
    }
    std::array<BoundingBox, 4> slabs = QuarterSlabs(object.box);
    float slabVolume = 0.0f;
    for (BoundingBox& slab : slabs) {
        slab.TransformInPlace(forward);
        slabVolume += Volume(slab);
    }
    const BoundingBox whole = object.box.Transform(forward);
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
