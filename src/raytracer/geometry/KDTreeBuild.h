#pragma once
// One recursive build pass over the owner's objects. A large tree is built on several
// threads with the same nodes in the same order as on one.
#include "geometry/BoxOperations.h"
#include "geometry/BuildThreads.h"
#include "geometry/KDTree.h"
#include "geometry/KDTreeSplitter.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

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

    const std::size_t threads = BuildThreadCount();
    Entries root = EnterObjects(objects, static_cast<std::uint32_t>(count), threads, bounds_);
    // So must entry places: bit 31 of a route marks the upper child.
    static_cast<void>(boost::numeric_cast<std::int32_t>(root.indices.size()));

    Subtree tree;
    tree.nodes.emplace_back();
    const BoundingBox rootBox = bounds_;
    if (threads > 1 && root.indices.size() >= kThreadedEntries)
        BuildOnThreads(tree, std::move(root), rootBox, maxDepth_ - 1, threads, splitter, objects);
    else {
        SubtreeRoom room;
        BuildSubtree(tree, std::move(root), rootBox, maxDepth_ - 1, splitter, objects, room);
    }
    nodes_ = std::move(tree.nodes);
    leafIndices_ = std::move(tree.leafIndices);
    FinishBuild();
}

template <class Objects>
KDTree::Entries KDTree::EnterObjects(const Objects& objects, std::uint32_t count, std::size_t threads,
                                     BoundingBox& bounds)
{
    const auto enter = [&](Entries& entries, BoundingBox& runBounds, std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t j = first; j < end; ++j)
            AddObject(entries.indices, entries.boxes, runBounds, objects.GetObjectBounds(j), j);
    };
    Entries entries;
    entries.indices.reserve(count);
    entries.boxes.reserve(count);
    bounds = BoundingBox::Empty();
    const std::size_t runs = (std::size_t{count} + kEnteredRun - 1) / kEnteredRun;
    if (threads <= 1 || runs <= 1) {
        enter(entries, bounds, 0, count);
        return entries;
    }
    // Runs entered on threads and joined in order: the lists and bounds of one pass, as a
    // box extends the bounds the same whichever runs it is gathered in.
    std::vector<Entries> runEntries(runs);
    std::vector<BoundingBox> runBounds(runs, BoundingBox::Empty());
    RunOnThreads(runs, threads, [&](std::size_t k) {
        const auto first = static_cast<std::uint32_t>(k * kEnteredRun);
        const std::uint32_t end = std::min(count, first + kEnteredRun);
        runEntries[k].indices.reserve(end - first);
        runEntries[k].boxes.reserve(end - first);
        enter(runEntries[k], runBounds[k], first, end);
    });
    std::vector<std::size_t> places(runs + 1, 0);
    for (std::size_t k = 0; k < runs; ++k) {
        places[k + 1] = places[k] + runEntries[k].indices.size();
        bounds.Extend(runBounds[k]);
    }
    entries.indices.resize(places[runs]);
    entries.boxes.resize(places[runs]);
    RunOnThreads(runs, threads, [&](std::size_t k) {
        const auto at = static_cast<std::ptrdiff_t>(places[k]);
        std::copy(runEntries[k].indices.begin(), runEntries[k].indices.end(), entries.indices.begin() + at);
        std::copy(runEntries[k].boxes.begin(), runEntries[k].boxes.end(), entries.boxes.begin() + at);
        runEntries[k] = {};
    });
    return entries;
}

// Where a split sends an entry's box: the side it lies on, or neither when the plane cuts it.
enum class EntrySide { kLower, kUpper, kClipped };

inline EntrySide SideOf(const BoundingBox& box, const SplitChoice& choice)
{
    const float minimum = box.min[choice.axis];
    const float maximum = box.max[choice.axis];
    const float p = choice.position;
    if (minimum == p && maximum == p)
        return choice.planarLeft == 1 ? EntrySide::kLower : EntrySide::kUpper;
    if (maximum <= p)
        return EntrySide::kLower;
    if ((minimum > p && maximum >= p) || (minimum == p && maximum > p))
        return EntrySide::kUpper;
    // Straddles the plane (or is not ordered at all): the object clips itself.
    return EntrySide::kClipped;
}

template <class Objects>
bool KDTree::Partition(const Entries& entries, const BoundingBox& nodeBox, int budget, const KDTreeSplitter& splitter,
                       const Objects& objects, SplitChoice& choice, Entries& lower, Entries& upper,
                       BoundaryRoutes& routes, std::size_t threads)
{
    if (budget == 0 || entries.indices.size() < 2)
        return false;
    const NodeBoundaries* boundaries = &entries.boundaries;
    if (!entries.routed) {
        SortNodeBoundaries(entries.boxes, routes.sorted, routes);
        boundaries = &routes.sorted;
    }
    choice = splitter.FindSplit(entries.boxes, *boundaries, nodeBox);
    if (choice.axis == SplitChoice::kLeaf)
        return false;

    // Children that can be split again get their boundaries from here, unless so few that they
    // sort their own faster.
    const bool sorted = budget > 1 && entries.indices.size() >= kRoutedFrom;
    lower.routed = sorted;
    upper.routed = sorted;
    if (threads > 1 && entries.indices.size() >= kSharedOutOnThreadsFrom)
        ShareOutOnThreads(entries, choice, objects, sorted, lower, upper, routes, threads);
    else
        ShareOut(entries, choice, objects, sorted, lower, upper, routes);
    if (sorted)
        SplitNodeBoundaries(*boundaries, routes, lower.boxes, upper.boxes, lower.boundaries, upper.boundaries);
    return true;
}

template <class Objects>
void KDTree::ShareOut(const Entries& entries, const SplitChoice& choice, const Objects& objects, bool sorted,
                      Entries& lower, Entries& upper, BoundaryRoutes& routes)
{
    // Each side gets at most one entry per entry; growing step by step would cost more.
    for (Entries* side : {&lower, &upper}) {
        side->indices.clear();
        side->boxes.clear();
        side->indices.reserve(entries.indices.size());
        side->boxes.reserve(entries.indices.size());
    }
    if (sorted) {
        routes.routes.resize(entries.indices.size());
        routes.clipped[0].clear();
        routes.clipped[1].clear();
    }
    for (std::size_t e = 0; e < entries.indices.size(); ++e) {
        const std::uint32_t j = entries.indices[e];
        const BoundingBox& box = entries.boxes[e];
        const EntrySide placed = SideOf(box, choice);
        if (placed != EntrySide::kClipped) {
            Entries& side = placed == EntrySide::kLower ? lower : upper;
            if (sorted)
                routes.routes[e] = static_cast<std::uint32_t>(side.indices.size()) |
                                   (placed == EntrySide::kUpper ? kUpperEntry : 0);
            side.indices.push_back(j);
            side.boxes.push_back(box);
            continue;
        }
        const BoxPair parts = objects.SplitObjectBounds(j, box, choice.axis, choice.position);
        if (sorted)
            routes.routes[e] = kClippedEntry;
        if (IsValid(parts.lower)) {
            if (sorted)
                routes.clipped[0].push_back(static_cast<std::uint32_t>(lower.indices.size()));
            lower.indices.push_back(j);
            lower.boxes.push_back(parts.lower);
        }
        if (IsValid(parts.upper)) {
            if (sorted)
                routes.clipped[1].push_back(static_cast<std::uint32_t>(upper.indices.size()));
            upper.indices.push_back(j);
            upper.boxes.push_back(parts.upper);
        }
    }
}

template <class Objects>
void KDTree::ShareOutOnThreads(const Entries& entries, const SplitChoice& choice, const Objects& objects,
                               bool sorted, Entries& lower, Entries& upper, BoundaryRoutes& routes,
                               std::size_t threads)
{
    // Two passes over runs of entries: the first finds each entry's side and counts what
    // every run adds to each list, the second writes each run from its place in the lists, so
    // that the lists are those of one pass in order. The first pass leaves its finding in the
    // routes: kLower or kUpper, or for a clipped entry which of its parts are valid.
    constexpr std::uint32_t kClippedLower = 4;
    constexpr std::uint32_t kClippedUpper = 8;
    const std::size_t count = entries.indices.size();
    const std::size_t runs = (count + kSharedRun - 1) / kSharedRun;
    // Per run and list (lower, upper, lower parts, upper parts): its first place, once summed.
    std::vector<std::array<std::size_t, 4>> places(runs + 1, std::array<std::size_t, 4>{});
    routes.routes.resize(count);
    const auto runEntries = [&](std::size_t k) {
        return std::pair<std::size_t, std::size_t>{k * kSharedRun, std::min(count, (k + 1) * kSharedRun)};
    };
    RunOnThreads(runs, threads, [&](std::size_t k) {
        std::array<std::size_t, 4>& added = places[k + 1];
        const auto [first, end] = runEntries(k);
        for (std::size_t e = first; e < end; ++e) {
            const BoundingBox& box = entries.boxes[e];
            const EntrySide placed = SideOf(box, choice);
            std::uint32_t found = static_cast<std::uint32_t>(placed);
            if (placed == EntrySide::kClipped) {
                const BoxPair parts = objects.SplitObjectBounds(entries.indices[e], box, choice.axis, choice.position);
                if (IsValid(parts.lower)) {
                    found |= kClippedLower;
                    ++added[2];
                }
                if (IsValid(parts.upper)) {
                    found |= kClippedUpper;
                    ++added[3];
                }
            } else {
                ++added[placed == EntrySide::kLower ? 0 : 1];
            }
            routes.routes[e] = found;
        }
    });
    for (std::size_t k = 0; k < runs; ++k)
        for (std::size_t list = 0; list < 4; ++list)
            places[k + 1][list] += places[k][list];
    // The parts are entries of their side too.
    for (std::size_t k = 0; k <= runs; ++k) {
        places[k][0] += places[k][2];
        places[k][1] += places[k][3];
    }
    lower.indices.resize(places[runs][0]);
    lower.boxes.resize(places[runs][0]);
    upper.indices.resize(places[runs][1]);
    upper.boxes.resize(places[runs][1]);
    if (sorted) {
        routes.clipped[0].resize(places[runs][2]);
        routes.clipped[1].resize(places[runs][3]);
    }
    RunOnThreads(runs, threads, [&](std::size_t k) {
        std::array<std::size_t, 4> at = places[k];
        Entries* sides[2] = {&lower, &upper};
        const auto put = [&](std::size_t side, std::uint32_t j, const BoundingBox& box) {
            const std::size_t place = at[side]++;
            sides[side]->indices[place] = j;
            sides[side]->boxes[place] = box;
            return static_cast<std::uint32_t>(place);
        };
        const auto [first, end] = runEntries(k);
        for (std::size_t e = first; e < end; ++e) {
            const std::uint32_t j = entries.indices[e];
            const BoundingBox& box = entries.boxes[e];
            const std::uint32_t found = routes.routes[e];
            const auto placed = static_cast<EntrySide>(found & 3);
            if (placed != EntrySide::kClipped) {
                const std::size_t side = placed == EntrySide::kLower ? 0 : 1;
                const std::uint32_t place = put(side, j, box);
                routes.routes[e] = place | (side == 1 ? kUpperEntry : 0);
                continue;
            }
            // Clipped again rather than kept from the first pass: few entries are.
            const BoxPair parts = objects.SplitObjectBounds(j, box, choice.axis, choice.position);
            routes.routes[e] = kClippedEntry;
            if ((found & kClippedLower) != 0) {
                const std::uint32_t place = put(0, j, parts.lower);
                if (sorted)
                    routes.clipped[0][at[2]] = place;
                ++at[2];
            }
            if ((found & kClippedUpper) != 0) {
                const std::uint32_t place = put(1, j, parts.upper);
                if (sorted)
                    routes.clipped[1][at[3]] = place;
                ++at[3];
            }
        }
    });
}

template <class Objects>
void KDTree::BuildSubtree(Subtree& tree, Entries entries, const BoundingBox& box, int budget,
                          const KDTreeSplitter& splitter, const Objects& objects, SubtreeRoom& room)
{
    // One pair of lists per interior level: a budget of b allows b of them.
    if (room.levels.size() < static_cast<std::size_t>(std::max(budget, 0)))
        room.levels.resize(static_cast<std::size_t>(budget));
    SplitNode(tree, 0, entries, box, budget, splitter, objects, room.levels, 0, room.routes);
}

template <class Objects>
void KDTree::SplitNode(Subtree& tree, std::size_t node, Entries& entries, const BoundingBox& nodeBox, int budget,
                       const KDTreeSplitter& splitter, const Objects& objects, std::vector<SideLists>& levels,
                       std::size_t depth, BoundaryRoutes& routes)
{
    // Children hold no more entries than their parent, so below a small node all are small.
    const bool small = entries.indices.size() < kReusedListsBelow && depth < levels.size();
    std::unique_ptr<SideLists> own = small ? nullptr : std::make_unique<SideLists>();
    Entries& lower = small ? levels[depth].lower : own->lower;
    Entries& upper = small ? levels[depth].upper : own->upper;
    SplitChoice choice;
    if (!Partition(entries, nodeBox, budget, splitter, objects, choice, lower, upper, routes, 1)) {
        MakeLeaf(tree, node, entries);
        return;
    }
    if (!small)
        entries = {};
    const std::size_t children = MakeInterior(tree, node, choice.axis, choice.position);
    const BoxPair boxes = Split(nodeBox, choice.axis, choice.position);
    SplitNode(tree, children, lower, boxes.lower, budget - 1, splitter, objects, levels, depth + 1, routes);
    SplitNode(tree, children + 1, upper, boxes.upper, budget - 1, splitter, objects, levels, depth + 1, routes);
}

template <class Objects>
void KDTree::BuildOnThreads(Subtree& tree, Entries root, const BoundingBox& rootBox, int budget, std::size_t threads,
                            const KDTreeSplitter& splitter, const Objects& objects)
{
    // Nodes up to this size are subtrees: enough of them that no thread waits long at the end.
    const std::size_t subtreeEntries = std::max(kThreadedEntries, root.indices.size() / (kSubtreesPerThread * threads));
    const std::size_t rootEntries = root.indices.size();
    // Deques, as nodes are added while others are being worked on.
    std::deque<TopNode> top(1);
    top[0].entries = std::move(root);
    top[0].box = rootBox;
    top[0].budget = budget;
    std::deque<Subtree> subtrees;

    // Nodes waiting, the largest first, so that no long job starts last; a thread takes the
    // next one as soon as it is free, without waiting for the rest of a level.
    const auto smaller = [&](std::size_t a, std::size_t b) {
        return top[a].entries.indices.size() < top[b].entries.indices.size();
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(smaller)> waiting(smaller);
    waiting.push(0);
    std::size_t unfinished = 1;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable changed;
    SpareLists spare;
    std::size_t splitting = 0; // top nodes being split

    // Splits the node, or builds it as the subtree when there is one.
    const auto work = [&](TopNode& node, Subtree* subtree, SubtreeRoom& room, TopRoom& topRoom) {
        if (subtree != nullptr) {
            // Room for the nodes a subtree of triangles usually has, so that its list is not
            // copied and faulted in again as it grows; what is never touched costs nothing.
            subtree->nodes.reserve(kNodesPerEntry * node.entries.indices.size());
            subtree->nodes.emplace_back();
            // Routes as large as the top's are no use below: they are given back.
            topRoom = {};
            BuildSubtree(*subtree, std::move(node.entries), node.box, node.budget, splitter, objects, room);
            return;
        }
        // The children's lists reuse the room of nodes split before: a child has about half
        // its parent's entries, a few more where the plane clips some.
        const std::size_t childEntries = node.entries.indices.size() / 2 + node.entries.indices.size() / 8;
        Entries lower;
        Entries upper;
        {
            const std::lock_guard<std::mutex> hold(lock);
            lower = spare.Take(childEntries);
            upper = spare.Take(childEntries);
        }
        // A node shares its entries out on about as many threads as its share of the root's
        // entries leaves idle: the other nodes of its level keep the rest busy.
        const std::size_t shareThreads = std::max<std::size_t>(1, threads * node.entries.indices.size() / rootEntries);
        const bool split = Partition(node.entries, node.box, node.budget, splitter, objects, node.choice, lower,
                                     upper, topRoom.routes, shareThreads);
        const std::lock_guard<std::mutex> hold(lock);
        if (!split) {
            node.choice = {};
            spare.Keep(lower);
            spare.Keep(upper);
            return;
        }
        spare.Keep(node.entries);
        const BoxPair boxes = Split(node.box, node.choice.axis, node.choice.position);
        const auto addChild = [&](Entries& entries, const BoundingBox& box) {
            waiting.push(top.size());
            TopNode& child = top.emplace_back();
            child.entries = std::move(entries);
            child.box = box;
            child.budget = node.budget - 1;
        };
        node.lower = top.size();
        addChild(lower, boxes.lower);
        addChild(upper, boxes.upper);
        unfinished += 2;
    };
    // Each thread reuses its room from job to job, so that its pages are faulted in once.
    RunOnThreads(threads, threads, [&](std::size_t) {
        SubtreeRoom room;
        TopRoom topRoom;
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return !waiting.empty() || unfinished == 0 || failure; });
            if (unfinished == 0 || failure)
                return;
            // Taken while holding the lock: indexing reads the deques' maps, which additions move.
            TopNode& node = top[waiting.top()];
            waiting.pop();
            Subtree* subtree = nullptr;
            if (node.entries.indices.size() <= subtreeEntries) {
                node.subtree = static_cast<std::ptrdiff_t>(subtrees.size());
                subtree = &subtrees.emplace_back();
            } else {
                ++splitting;
            }
            hold.unlock();
            try {
                work(node, subtree, room, topRoom);
            } catch (...) {
                hold.lock();
                if (!failure)
                    failure = std::current_exception();
                changed.notify_all();
                return;
            }
            hold.lock();
            --unfinished;
            splitting -= subtree == nullptr ? 1 : 0;
            changed.notify_all();
            // Lists as large as the top's are no use below: once the last top node is split,
            // they are given back, outside the lock.
            if (splitting == 0 && (waiting.empty() || top[waiting.top()].entries.indices.size() <= subtreeEntries)) {
                SpareLists unused;
                std::swap(unused, spare);
                hold.unlock();
                unused = {};
                hold.lock();
            }
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    Assemble(tree, top, subtrees, threads);
}

} // namespace Orvex
