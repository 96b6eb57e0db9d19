#pragma once
// One recursive build pass over the owner's objects. Large subtrees are built on
// threads of their own and grafted into place afterwards, which gives the same
// nodes in the same order as building them one after the other.
#include "geometry/BoxOperations.h"
#include "geometry/KDTree.h"
#include "geometry/KDTreeSplitter.h"

#include <boost/numeric/conversion/cast.hpp>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace Orvex {

// 8 + ceil(1.3 log2 N), in double precision; no objects count as one.
int DefaultMaxDepth(std::size_t objectCount);

template <class Objects>
void KDTree::Build(const KDTreeSplitter& splitter, const Objects& objects)
{
    // Object indices must stay below 2^31: bit 31 of word 0 marks interior nodes.
    const auto count = boost::numeric_cast<std::int32_t>(objects.GetObjectCount());
    if (maxDepth_ < 1)
        maxDepth_ = DefaultMaxDepth(static_cast<std::size_t>(count));

    Entries root;
    root.indices.reserve(static_cast<std::size_t>(count));
    root.boxes.reserve(static_cast<std::size_t>(count));
    bounds_ = BoundingBox::Empty();
    for (std::int32_t j = 0; j < count; ++j) {
        const auto index = static_cast<std::uint32_t>(j);
        AddObject(root.indices, root.boxes, bounds_, objects.GetObjectBounds(index), index);
    }

    Subtree tree;
    tree.nodes.emplace_back();
    BuildThreads threads(buildThreads_);
    const BoundingBox rootBox = bounds_;
    SplitNode(tree, 0, std::move(root), rootBox, maxDepth_ - 1, {splitter, threads}, objects);
    nodes_ = std::move(tree.nodes);
    leafIndices_ = std::move(tree.leafIndices);
    FinishBuild();
}

template <class Objects>
void KDTree::SplitNode(Subtree& tree, std::size_t node, Entries entries, const BoundingBox& nodeBox, int budget,
                       const BuildContext& context, const Objects& objects)
{
    if (budget == 0 || entries.indices.size() < 2) {
        MakeLeaf(tree, node, entries);
        return;
    }
    const SplitChoice choice = context.splitter.FindSplit(entries.boxes, nodeBox);
    if (choice.axis == SplitChoice::kLeaf) {
        MakeLeaf(tree, node, entries);
        return;
    }

    const int axis = choice.axis;
    const float p = choice.position;
    // Each side gets at most one entry per entry; growing step by step would cost more.
    Entries lower;
    Entries upper;
    for (Entries* side : {&lower, &upper}) {
        side->indices.reserve(entries.indices.size());
        side->boxes.reserve(entries.indices.size());
    }
    for (std::size_t e = 0; e < entries.indices.size(); ++e) {
        const std::uint32_t j = entries.indices[e];
        const BoundingBox& box = entries.boxes[e];
        const float minimum = box.min[axis];
        const float maximum = box.max[axis];
        Entries* side = nullptr;
        if (minimum == p && maximum == p)
            side = choice.planarLeft == 1 ? &lower : &upper;
        else if (maximum <= p)
            side = &lower;
        else if ((minimum > p && maximum >= p) || (minimum == p && maximum > p))
            side = &upper;
        if (side != nullptr) {
            side->indices.push_back(j);
            side->boxes.push_back(box);
            continue;
        }
        // Straddles the plane (or is not ordered at all): the object clips itself.
        const BoxPair parts = objects.SplitObjectBounds(j, box, axis, p);
        if (IsValid(parts.lower)) {
            lower.indices.push_back(j);
            lower.boxes.push_back(parts.lower);
        }
        if (IsValid(parts.upper)) {
            upper.indices.push_back(j);
            upper.boxes.push_back(parts.upper);
        }
    }
    entries = {};

    const std::size_t children = MakeInterior(tree, node, axis, p);
    const BoxPair boxes = Split(nodeBox, axis, p);
    if (upper.indices.size() >= kThreadedEntries && context.threads.TryTake()) {
        Subtree upperTree;
        upperTree.nodes.emplace_back();
        std::exception_ptr failure;
        const auto buildUpper = [&] {
            try {
                SplitNode(upperTree, 0, std::move(upper), boxes.upper, budget - 1, context, objects);
            } catch (...) {
                failure = std::current_exception();
            }
            context.threads.Give();
        };
        std::thread worker;
        try {
            worker = std::thread(buildUpper);
        } catch (const std::system_error&) {
            buildUpper(); // no thread to be had: build it here
        }
        try {
            SplitNode(tree, children, std::move(lower), boxes.lower, budget - 1, context, objects);
        } catch (...) {
            if (worker.joinable())
                worker.join();
            throw;
        }
        if (worker.joinable())
            worker.join();
        if (failure)
            std::rethrow_exception(failure);
        Graft(tree, children + 1, upperTree);
        return;
    }
    SplitNode(tree, children, std::move(lower), boxes.lower, budget - 1, context, objects);
    SplitNode(tree, children + 1, std::move(upper), boxes.upper, budget - 1, context, objects);
}

} // namespace Orvex
