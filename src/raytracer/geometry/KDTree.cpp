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

void KDTree::MakeLeaf(std::size_t node, const Entries& entries)
{
    // Word 0 must keep bit 31 clear, so both values are checked against int32.
    const auto count = static_cast<std::uint32_t>(boost::numeric_cast<std::int32_t>(entries.indices.size()));
    std::uint32_t first = 0;
    if (count == 1) {
        first = entries.indices.front();
    } else if (count > 1) {
        first = static_cast<std::uint32_t>(boost::numeric_cast<std::int32_t>(leafIndices_.size()));
        leafIndices_.insert(leafIndices_.end(), entries.indices.begin(), entries.indices.end());
    }
    nodes_[node] = KDTreeNode::Leaf(first, count);
}

std::size_t KDTree::MakeInterior(std::size_t node, int axis, float position)
{
    const std::size_t children = nodes_.size();
    const auto offset = boost::numeric_cast<std::int32_t>((children - node) * sizeof(KDTreeNode));
    nodes_.resize(children + 2);
    nodes_[node] = KDTreeNode::Interior(static_cast<std::uint32_t>(offset), axis, position);
    return children;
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
