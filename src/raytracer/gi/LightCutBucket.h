/*
 * Keeps all nodes in one vector and links them by index, so the links survive when the vector
 * grows. Insert walks down from the root and widens each bound it passes; Find skips subtrees by
 * those bounds, not by the split planes. Rebalance relinks the same nodes without moving them, and
 * Insert calls it when its walk gets too long. The records are held by plain pointer and must
 * outlive their stay here.
 */
#pragma once
// One worker group's cached light cuts: a KD-tree that grows by insertion, is rebuilt in
// balance when it gets too deep, and finds the nearest cut to a point and normal within a
// radius. The distance is |P - Pq| + (1 - Nq.N) x D, D being the scene diagonal, so cuts on
// surfaces facing another way are far away. No locking inside: the cache locks around it.
//
// R provides Point GetPoint() const and Normal GetNormal() const, neither changing while R
// is in a bucket.
#include "foundation/BoundingBox.h"
#include "foundation/DirectionCone.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace Orvex {

// A box of points and a cone of normals.
struct CutSetData {
    BoundingBox box;
    DirectionCone cone;

    static CutSetData Union(const CutSetData& a, const CutSetData& b)
    {
        return {BoundingBox::Union(a.box, b.box), DirectionCone::Union(a.cone, b.cone)};
    }
};

struct CutDistanceQuery {
    Point point;
    Normal normal;
};

// Needs unit normals. With a diagonal of 10, a cut 1 away whose normal is at right angles to the
// query's is at 1 + (1 - 0) x 10 = 11; with an equal normal it is at 1.
inline float CutDistance(const Point& p, const Normal& n, const CutDistanceQuery& q, float diagonal)
{
    return Length(p - q.point) + (1.0f - Dot(q.normal, n)) * diagonal;
}

// No cut of a subtree with this bound is nearer than this.
inline float CutDistanceLowerBound(const CutSetData& bound, const CutDistanceQuery& q, float diagonal)
{
    // Pruning is right only while m is no larger than the angle from the query normal to any
    // normal in the cone; a larger m would drop nearer cuts.
    const float m = DirectionCone::MergedAngle(DirectionCone(q.normal, 0.0f), bound.cone);
    return bound.box.Distance(q.point) + (1.0f - std::cos(m)) * diagonal;
}

template <class R>
class LightCutBucketT {
public:
    // The diagonal must outlive the bucket.
    explicit LightCutBucketT(const float& diagonal) : diagonal_(&diagonal) {}

    void Insert(const R& record)
    {
        const auto n = static_cast<std::int64_t>(nodes_.size());
        const CutSetData own = SetDataOf(record);
        // Appended before the walk: link points into nodes_, and a later push_back could move the
        // elements and leave it dangling.
        nodes_.push_back({-1, -1, -1, &record, own});
        std::int64_t* link = &root_;
        std::uint64_t depth = 0;
        const Point p = record.GetPoint();
        while (*link >= 0) {
            Node& node = nodes_[*link];
            // A leaf gets its axis when its first child arrives, cycling x, y, z with depth.
            if (node.axis < 0)
                node.axis = static_cast<std::int32_t>(depth % 3);
            node.bound = CutSetData::Union(node.bound, own);
            link = node.cut->GetPoint()[node.axis] > p[node.axis] ? &node.left : &node.right;
            ++depth;
        }
        *link = n;
        // c is the base-2 logarithm of the node count, rounded down: 100 nodes give bit_width(50)
        // = 6, so a walk of more than 30 steps triggers the rebuild.
        const auto c = static_cast<std::uint64_t>(std::bit_width(static_cast<std::uint64_t>(n + 1) / 2));
        if (depth > 5 * c)
            Rebalance();
    }

    // The nearest cut at a distance not above best, or null; best becomes its distance.
    const R* Find(const CutDistanceQuery& query, float& best) const
    {
        return root_ < 0 ? nullptr : FindNearest(root_, query, best);
    }

    void Rebalance()
    {
        const auto n = static_cast<std::int64_t>(nodes_.size());
        std::vector<std::uint64_t> indices(nodes_.size());
        std::iota(indices.begin(), indices.end(), std::uint64_t{0});
        root_ = BuildRange(indices, 0, n - 1, -1);
    }

    void Clear()
    {
        nodes_ = {};
        root_ = -1;
    }

    bool IsEmpty() const { return root_ < 0; }
    std::size_t Size() const { return nodes_.size(); }
    // -1 until the root gets a child.
    std::int32_t RootAxis() const { return root_ < 0 ? -1 : nodes_[root_].axis; }
private:
    struct Node {
        std::int32_t axis;
        std::int64_t left;
        std::int64_t right;
        const R* cut;
        // Covers the node's own record and its whole subtree; during a rebuild it briefly holds
        // the extent of the range instead.
        CutSetData bound;
    };

    static CutSetData SetDataOf(const R& record)
    {
        const Point p = record.GetPoint();
        return {BoundingBox(p, p), DirectionCone(record.GetNormal(), 0.0f)};
    }

    float Bound(std::int64_t child, const CutDistanceQuery& q) const
    {
        return child < 0 ? FLT_MAX : CutDistanceLowerBound(nodes_[child].bound, q, *diagonal_);
    }

    // Visits the child with the smaller bound first, so the other can often be skipped. With best
    // 5, own distance 3 and child bounds 1 and 4, the near side is searched within 3; if it yields
    // 2, the far bound 4 cannot beat that and the result is 2.
    const R* FindNearest(std::int64_t index, const CutDistanceQuery& q, float& best) const
    {
        const Node& node = nodes_[index];
        const float d = CutDistance(node.cut->GetPoint(), node.cut->GetNormal(), q, *diagonal_);
        if (node.left < 0 && node.right < 0) {
            if (d <= best) {
                best = d;
                return node.cut;
            }
            return nullptr;
        }
        const float dL = Bound(node.left, q);
        const float dR = Bound(node.right, q);
        if (best < d && best < dL && best < dR)
            return nullptr;
        // best is not below d here, or the test above would have returned, so the node's own cut
        // is within the radius.
        if (d < dL && d < dR) {
            best = d;
            return node.cut;
        }
        const bool leftNear = dL < dR;
        const std::int64_t near = leftNear ? node.left : node.right;
        const std::int64_t far = leftNear ? node.right : node.left;
        const float farBound = leftNear ? dR : dL;
        float bestNear = std::min(best, d);
        const R* r1 = near >= 0 ? FindNearest(near, q, bestNear) : nullptr;
        // Holds when the near side found nothing closer than this node; a tie goes to the node's
        // own cut.
        if (d <= bestNear && d < farBound) {
            best = d;
            return node.cut;
        }
        if (farBound >= bestNear || farBound >= best) {
            best = bestNear;
            return r1;
        }
        float bestFar = std::min(std::min(best, d), bestNear);
        const R* r2 = far >= 0 ? FindNearest(far, q, bestFar) : nullptr;
        if (d <= bestNear && d <= bestFar) {
            best = d;
            return node.cut;
        }
        if (bestFar < bestNear) {
            best = bestFar;
            return r2;
        }
        best = bestNear;
        return r1;
    }

    // Builds a subtree from indices[a..b], both ends included, and returns its root's place in
    // nodes_, or -1 for an empty range. parent is -1 at the top.
    std::int64_t BuildRange(std::vector<std::uint64_t>& indices, std::int64_t a, std::int64_t b, std::int64_t parent)
    {
        if (b < a)
            return -1;
        if (a == b) {
            Node& leaf = nodes_[indices[a]];
            leaf.axis = -1;
            leaf.left = leaf.right = -1;
            leaf.bound = SetDataOf(*leaf.cut);
            return static_cast<std::int64_t>(indices[a]);
        }
        BoundingBox extent;
        for (int axis = 0; axis < 3; ++axis) {
            // Only the parent's split axis is measured again; the other two take the parent's
            // extent, which can be wider than this range's but serves only to choose the split.
            if (parent >= 0 && axis != nodes_[parent].axis) {
                extent.min[axis] = nodes_[parent].bound.box.min[axis];
                extent.max[axis] = nodes_[parent].bound.box.max[axis];
            } else {
                MeasureAxis(indices, a, b, axis, extent);
            }
        }
        int split = 0;
        float widest = extent.max[0] - extent.min[0];
        for (int axis = 1; axis < 3; ++axis)
            if (extent.max[axis] - extent.min[axis] > widest) {
                widest = extent.max[axis] - extent.min[axis];
                split = axis;
            }
        // Rounds up, so the left part has at least one node while the right may be empty: a = 0, b
        // = 1 gives m = 1.
        const std::int64_t m = (a + b + 1) / 2;
        std::nth_element(indices.begin() + a, indices.begin() + m, indices.begin() + b + 1,
                         [this, split](std::uint64_t i, std::uint64_t j) {
                             return nodes_[i].cut->GetPoint()[split] < nodes_[j].cut->GetPoint()[split];
                         });
        const auto self = static_cast<std::int64_t>(indices[m]);
        nodes_[self].axis = split;
        // Must be stored before the recursion, because the children read this extent; the exact
        // bound replaces it once both are built.
        nodes_[self].bound.box = extent;
        const std::int64_t left = BuildRange(indices, a, m - 1, self);
        const std::int64_t right = BuildRange(indices, m + 1, b, self);
        Node& node = nodes_[self];
        node.left = left;
        node.right = right;
        CutSetData bound = SetDataOf(*node.cut);
        if (left >= 0)
            bound = CutSetData::Union(nodes_[left].bound, bound);
        if (right >= 0)
            bound = CutSetData::Union(nodes_[right].bound, bound);
        node.bound = bound;
        return self;
    }

    void MeasureAxis(const std::vector<std::uint64_t>& indices, std::int64_t a, std::int64_t b, int axis,
                     BoundingBox& extent) const
    {
        float lo = FLT_MAX, hi = -FLT_MAX;
        std::int64_t i = a;
        // Takes points in pairs; an odd count leaves i == b for the last one.
        for (; i + 1 <= b; i += 2) {
            const float p = nodes_[indices[i]].cut->GetPoint()[axis];
            const float q = nodes_[indices[i + 1]].cut->GetPoint()[axis];
            lo = std::min(lo, std::min(p, q));
            hi = std::max(hi, std::max(p, q));
        }
        if (i == b) {
            lo = std::min(lo, nodes_[indices[i]].cut->GetPoint()[axis]);
            hi = std::max(hi, nodes_[indices[i]].cut->GetPoint()[axis]);
        }
        extent.min[axis] = lo;
        extent.max[axis] = hi;
    }

    std::vector<Node> nodes_;
    std::int64_t root_ = -1;
    const float* diagonal_;
};

} // namespace Orvex
