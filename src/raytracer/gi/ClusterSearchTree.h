/*
 * Finds nearest clusters by walking down from the root and skipping subtrees whose summary shows
 * they cannot beat the best metric so far. The constructor builds the nodes recursively by median
 * splits, each with a summary of the live clusters at and below it. Remove and Replace locate a
 * cluster by its representative position and redo the summaries on the way back up, so the next
 * search sees the change. Nodes link by index into one shared vector, with -1 for no child, and
 * the clusters are not owned.
 */
#pragma once
// KD-tree over the clusters of a virtual-lights build, one cluster at every node, answering
// "nearest live cluster under the cluster metric" by branch and bound. Merges only remove a
// cluster or put a merged cluster in its first child's place, so the tree is built once.
//
// A cluster type C provides, found by argument-dependent lookup:
//   LightNodeSetData ClusterData(const C&);
//   Point ClusterPosition(const C&);        // position of its representative
//   float ClusterMetric(const C& stored, const C& query, float c2);
#include "gi/LightNodeSetData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace Orvex {

template <class C>
class ClusterSearchTree {
public:
    // A null cluster with metric FLT_MAX means that no live cluster was found or that all were
    // pruned.
    struct Match {
        C* cluster = nullptr;
        float metric = FLT_MAX;
    };

    // c2 must outlive the tree.
    ClusterSearchTree(const std::vector<C*>& clusters, const float* c2) : c2_(c2)
    {
        if (clusters.empty())
            return;
        // Each cluster yields exactly one node, so the vector does not grow beyond this during the
        // recursion.
        nodes_.reserve(clusters.size());
        std::vector<std::size_t> indices(clusters.size());
        std::iota(indices.begin(), indices.end(), std::size_t{0});
        Extents extents{};
        root_ = Build(clusters, indices, 0, static_cast<std::int64_t>(clusters.size()) - 1, -1, extents);
    }

    // The nearest live cluster other than the query.
    Match FindNearest(const C& query, float bound = FLT_MAX) const
    {
        // The bound only prunes: a match can still come back with a metric above it, so a caller
        // that needs a strict limit must compare the metric itself.
        if (root_ < 0)
            return {};
        return Find(root_, query, ClusterData(query), bound);
    }

    void Remove(const C& cluster) { Descend(root_, cluster, ClusterPosition(cluster), nullptr); }
    // The merged cluster takes first's node; it must share first's representative position.
    void Replace(const C& first, C& merged) { Descend(root_, first, ClusterPosition(first), &merged); }

private:
    struct Node {
        std::int32_t axis = -1;
        std::int64_t left = -1;
        std::int64_t right = -1;
        C* cluster = nullptr;
        LightNodeSetData summary;
        bool removed = false;
        bool empty = false;
    };
    struct Extents {
        float min[3];
        float max[3];
    };

    // Builds the subtree over indices[a..b], both ends included, and returns its node index, or -1
    // for an empty range. A node is appended before its children, so the root is node 0.
    std::int64_t Build(const std::vector<C*>& clusters, std::vector<std::size_t>& indices, std::int64_t a,
                       std::int64_t b, int parentAxis, const Extents& inherited)
    {
        if (b < a)
            return -1;
        const auto self = static_cast<std::int64_t>(nodes_.size());
        nodes_.emplace_back();
        if (a == b) {
            nodes_[self].cluster = clusters[indices[a]];
            nodes_[self].summary = ClusterData(*nodes_[self].cluster);
            return self;
        }
        Extents extents = inherited;
        // The parent's partition narrowed only its own split axis, so just that one is measured
        // again. The other ranges are inherited and may be wider than the points here. The root
        // has no parent axis and measures all three.
        for (int axis = 0; axis < 3; ++axis)
            if (parentAxis < 0 || axis == parentAxis)
                MeasureAxis(clusters, indices, a, b, axis, extents);
        int split = 0;
        float widest = extents.max[0] - extents.min[0];
        for (int axis = 1; axis < 3; ++axis)
            if (extents.max[axis] - extents.min[axis] > widest) {
                widest = extents.max[axis] - extents.min[axis];
                split = axis;
            }
        // Rounds up: a 0 and b 3 give m 2, with two indices to the left and one to the right. A
        // range of two has only a left child.
        const std::int64_t m = (a + b + 1) / 2;
        // Coordinates equal to the median may end up on both sides of m, which is why Descend
        // tries both children on a tie.
        std::nth_element(indices.begin() + a, indices.begin() + m, indices.begin() + b + 1,
                         [&clusters, split](std::size_t i, std::size_t j) {
                             return ClusterPosition(*clusters[i])[split] < ClusterPosition(*clusters[j])[split];
                         });
        nodes_[self].axis = split;
        nodes_[self].cluster = clusters[indices[m]];
        const std::int64_t left = Build(clusters, indices, a, m - 1, split, extents);
        const std::int64_t right = Build(clusters, indices, m + 1, b, split, extents);
        Node& node = nodes_[self];
        node.left = left;
        node.right = right;
        Summarise(node);
        return self;
    }

    static void MeasureAxis(const std::vector<C*>& clusters, const std::vector<std::size_t>& indices,
                            std::int64_t a, std::int64_t b, int axis, Extents& extents)
    {
        float lo = FLT_MAX, hi = -FLT_MAX;
        std::int64_t i = a;
        for (; i + 1 <= b; i += 2) {
            const float p = ClusterPosition(*clusters[indices[i]])[axis];
            const float q = ClusterPosition(*clusters[indices[i + 1]])[axis];
            lo = std::min(lo, std::min(p, q));
            hi = std::max(hi, std::max(p, q));
        }
        // An odd count leaves the last index without a partner: for a 0 and b 2 the loop takes 0
        // and 1 and stops with i at 2.
        if (i == b) {
            const float p = ClusterPosition(*clusters[indices[i]])[axis];
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
        extents.min[axis] = lo;
        extents.max[axis] = hi;
    }

    // Reads the children's stored summaries, so they must be up to date first: Build and Descend
    // both call this after their recursion returns.
    void Summarise(Node& node) const
    {
        LightNodeSetData data = node.removed ? LightNodeSetData::Empty() : ClusterData(*node.cluster);
        if (node.left >= 0)
            data = LightNodeSetData::Union(data, nodes_[node.left].summary);
        if (node.right >= 0)
            data = LightNodeSetData::Union(data, nodes_[node.right].summary);
        node.summary = data;
    }

    float Estimate(std::int64_t child, const LightNodeSetData& query) const
    {
        // A missing child counts as farthest, so the search prefers the other one.
        return child < 0 ? FLT_MAX : ClusterSubtreeEstimate(query, nodes_[child].summary, *c2_);
    }

    // Pruning is right only while an estimate does not exceed the metric of any live cluster in
    // that subtree.
    Match Find(std::int64_t s, const C& query, const LightNodeSetData& data, float bound) const
    {
        const Node& node = nodes_[s];
        // The query is recognised by address, so a copy of a stored cluster would match its
        // original.
        const bool counts = !node.removed && node.cluster != &query;
        if (node.left < 0 && node.right < 0)
            return counts ? Match{node.cluster, ClusterMetric(*node.cluster, query, *c2_)} : Match{};
        const float bL = Estimate(node.left, data);
        const float bR = Estimate(node.right, data);
        float e = FLT_MAX;
        if (counts) {
            e = ClusterMetric(*node.cluster, query, *c2_);
            if (e > bound && bL > bound && bR > bound)
                return {};
            if (bL > e && bR > e)
                return {node.cluster, e};
        } else if (bL > bound && bR > bound) {
            return {};
        }
        // Searching the lower estimate first tends to tighten the bound for the other side. A NaN
        // would fail the comparison, so it is tested apart and sends the search left.
        const bool leftFirst = bL < bR || std::isnan(bL) || std::isnan(bR);
        const std::int64_t first = leftFirst ? node.left : node.right;
        const std::int64_t second = leftFirst ? node.right : node.left;
        const float secondEstimate = leftFirst ? bR : bL;
        const float firstBound = std::min(e, bound);
        const Match r1 = first >= 0 ? Find(first, query, data, firstBound) : Match{};
        Match r2;
        // With e 5, bL 2, bR 4 and no outer bound, the left side is searched under bound 5. If it
        // returns 3, the right side is skipped, since 4 is not below 3.
        if (second >= 0 && secondEstimate < r1.metric && secondEstimate < bound)
            r2 = Find(second, query, data, std::min(firstBound, r1.metric));
        const Match& child = r2.metric < r1.metric ? r2 : r1;
        if (counts && e < child.metric)
            return {node.cluster, e};
        return child;
    }

    // Removes target (merged null) or stores merged in its place; true when found below s.
    bool Descend(std::int64_t s, const C& target, const Point& position, C* merged)
    {
        if (s < 0)
            return false;
        Node& node = nodes_[s];
        bool found = false;
        // The match is by address; position only steers the descent. A removed node keeps its
        // cluster pointer, because later descents still read that position to choose a side, so
        // the cluster must stay alive while the node has children.
        if (!node.removed && node.cluster == &target) {
            if (merged)
                node.cluster = merged;
            else
                node.removed = true;
            found = true;
        } else if (node.left < 0 && node.right < 0) {
            return false;
        } else {
            const float p = position[node.axis];
            const float q = ClusterPosition(*node.cluster)[node.axis];
            if (p > q)
                found = Descend(node.right, target, position, merged);
            else if (p < q)
                found = Descend(node.left, target, position, merged);
            else
                found = Descend(node.left, target, position, merged) || Descend(node.right, target, position, merged);
        }
        if (!found)
            return false;
        Node& back = nodes_[s];
        // Unlinks a child with no live cluster left below it; its node stays in the vector so that
        // other indices hold. An emptied root remains, and Find returns an empty match from it.
        if (back.left >= 0 && nodes_[back.left].empty)
            back.left = -1;
        if (back.right >= 0 && nodes_[back.right].empty)
            back.right = -1;
        back.empty = back.removed && back.left < 0 && back.right < 0;
        Summarise(back);
        return true;
    }

    std::vector<Node> nodes_;
    std::int64_t root_ = -1;
    // Read through the pointer at every evaluation, so a changed value takes effect without a
    // rebuild.
    const float* c2_;
};

} // namespace Orvex
