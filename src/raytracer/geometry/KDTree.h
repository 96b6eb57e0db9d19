#pragma once
// The KD-tree shared by the scene tree (over intersectables) and the mesh tree
// (over triangles). Nodes lie depth first, lower subtree first, each child pair
// contiguous. The owner supplies the objects to Build and the leaf tests to the
// traversals; those templates are defined in KDTreeBuild.h and
// KDTreeTraversal.h.
//
// Build(splitter, objects) needs of objects, and may ask it and the splitter from several
// threads at once:
//   std::size_t GetObjectCount() const;                    // at least 1
//   ObjectBounds GetObjectBounds(std::uint32_t j) const;
//   BoxPair SplitObjectBounds(std::uint32_t j, const BoundingBox& box, int axis, float position) const;
// Intersect(ray, leaf) and IntersectPacket(packet, leaf) need of leaf:
//   bool Test(std::uint32_t j, Ray& ray);                  // new nearer hit
//   Mask4 TestPacket(std::uint32_t j, RayPacket4& packet); // elements with a new nearer hit
//   void Prefetch(std::uint32_t j) const;                  // the object's record
//   std::uintptr_t Address(std::uint32_t j) const;         // where a test of j reads first; any j
#include "foundation/BoundingBox.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "geometry/KDTreeArray.h"
#include "geometry/KDTreeNode.h"
#include "geometry/KDTreeSplitter.h"
#include "geometry/KDTreeStacks.h"
#include "geometry/ObjectBounds.h"
#include "geometry/SplitBoundaries.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace Orvex {

class KDTreeMailbox;

class KDTree {
public:
    KDTree() = default;
    KDTree(const KDTree&) = delete;
    KDTree& operator=(const KDTree&) = delete;

    // Once, on a new tree. A maximum depth below 1 is replaced by
    // 8 + ceil(1.3 log2 N) for N objects. A build that throws leaves the tree
    // unusable; the owner discards it.
    template <class Objects>
    void Build(const KDTreeSplitter& splitter, const Objects& objects);

    // True when some object reported a hit during this traversal. The ray's
    // traversal segment is restored; an unbuilt tree leaves the ray untouched.
    template <class Leaf>
    bool Intersect(Ray& ray, Leaf& leaf) const;
    // All ones in each element for which some object reported a hit.
    template <class Leaf>
    Mask4 IntersectPacket(RayPacket4& packet, Leaf& leaf) const;

    bool IsBuilt() const { return !nodes_.empty(); }
    const KDTreeArray<KDTreeNode>& GetNodes() const { return nodes_; }
    const KDTreeArray<std::uint32_t>& GetLeafIndices() const { return leafIndices_; }
    int GetMaxDepth() const { return maxDepth_; }
    // Before Build: a depth of at least 1 is used as it is.
    void SetMaxDepth(int depth) { maxDepth_ = depth; }
    // Before Build: the threads it may run on, the calling one included; 0 is one per
    // processor. Any count gives the same tree.
    void SetBuildThreads(std::size_t threads) { buildThreads_ = threads; }
    const BoundingBox& GetBounds() const { return bounds_; }

private:
    // A node's entries, and their sorted boundaries when its parent handed them down.
    struct Entries {
        KDTreeArray<std::uint32_t> indices;
        KDTreeArray<BoundingBox> boxes;
        NodeBoundaries boundaries;
        bool routed = false;
    };
    // Nodes of fewer entries sort their children's boundaries: routing costs more.
    static constexpr std::size_t kRoutedFrom = 16;
    // Nodes and leaf index list of one subtree, its root at node 0.
    struct Subtree {
        KDTreeArray<KDTreeNode> nodes;
        KDTreeArray<std::uint32_t> leafIndices;
    };
    // A node of the top of a large tree. Top nodes are split on threads, each as soon as a
    // thread is free, down to nodes small enough to share out as subtrees; each of those is
    // built on one thread, and the whole is laid out in order.
    struct TopNode {
        Entries entries;
        BoundingBox box;
        int budget = 0;
        SplitChoice choice;          // axis kLeaf: a leaf over the entries
        std::size_t lower = 0;       // the lower child in the top list; the upper follows it
        std::ptrdiff_t subtree = -1; // else built as this subtree
    };
    // Smaller trees, and smaller nodes of the top, are built on one thread.
    static constexpr std::size_t kThreadedEntries = 256;
    // About how many subtrees each thread builds.
    static constexpr std::size_t kSubtreesPerThread = 16;
    // More nodes than a subtree of triangles usually makes per entry.
    static constexpr std::size_t kNodesPerEntry = 16;

    // Objects are entered on threads in runs of this many.
    static constexpr std::uint32_t kEnteredRun = 1u << 16;
    // The objects' entries and their bounds.
    template <class Objects>
    static Entries EnterObjects(const Objects& objects, std::uint32_t count, std::size_t threads,
                                BoundingBox& bounds);
    // False for a leaf; else the choice and the entries of both sides, which it clears first,
    // with their boundaries where a side can be split again. A large node shares its entries
    // out on the threads given.
    template <class Objects>
    static bool Partition(const Entries& entries, const BoundingBox& nodeBox, int budget,
                          const KDTreeSplitter& splitter, const Objects& objects, SplitChoice& choice,
                          Entries& lower, Entries& upper, BoundaryRoutes& routes, std::size_t threads);
    // The sides' entries in order, and where sorted the routes of the entries to them.
    template <class Objects>
    static void ShareOut(const Entries& entries, const SplitChoice& choice, const Objects& objects, bool sorted,
                         Entries& lower, Entries& upper, BoundaryRoutes& routes);
    // The same lists, from runs of entries on threads.
    template <class Objects>
    static void ShareOutOnThreads(const Entries& entries, const SplitChoice& choice, const Objects& objects,
                                  bool sorted, Entries& lower, Entries& upper, BoundaryRoutes& routes,
                                  std::size_t threads);
    // Nodes this large share out their entries on threads, in runs of kSharedRun.
    static constexpr std::size_t kSharedOutOnThreadsFrom = std::size_t{1} << 16;
    static constexpr std::size_t kSharedRun = std::size_t{1} << 14;
    // The children's lists of the small nodes at one depth of a subtree: they reuse the
    // room of their depth, so that the millions of small nodes allocate nothing.
    struct SideLists {
        Entries lower;
        Entries upper;
    };
    static constexpr std::size_t kReusedListsBelow = std::size_t{1} << 16;
    // What a subtree build reuses from node to node, and a thread from subtree to subtree.
    struct SubtreeRoom {
        std::vector<SideLists> levels;
        BoundaryRoutes routes;
    };
    // What a thread reuses from top node to top node.
    struct TopRoom {
        BoundaryRoutes routes;
    };
    // The lists of the top nodes split so far, for the children of later ones: fresh pages of
    // the top's large lists cost more to fault in than the split that fills them.
    class SpareLists {
    public:
        // The smallest list with room for this many entries, else a new one.
        Entries Take(std::size_t entries);
        void Keep(Entries& entries);

    private:
        static std::size_t Room(const Entries& entries);
        std::vector<Entries> lists_;
    };

    // Builds a subtree over the entries at node 0 of tree.
    template <class Objects>
    static void BuildSubtree(Subtree& tree, Entries entries, const BoundingBox& box, int budget,
                             const KDTreeSplitter& splitter, const Objects& objects, SubtreeRoom& room);
    // A large node releases its entries once they are shared out.
    template <class Objects>
    static void SplitNode(Subtree& tree, std::size_t node, Entries& entries, const BoundingBox& nodeBox, int budget,
                          const KDTreeSplitter& splitter, const Objects& objects, std::vector<SideLists>& levels,
                          std::size_t depth, BoundaryRoutes& routes);
    template <class Objects>
    static void BuildOnThreads(Subtree& tree, Entries root, const BoundingBox& rootBox, int budget,
                               std::size_t threads, const KDTreeSplitter& splitter, const Objects& objects);
    // Where a subtree goes in the whole tree: its root, the rest of its nodes, its leaf list.
    struct GraftPlace {
        std::size_t node = 0;
        std::size_t base = 0;
        std::size_t leafBase = 0;
    };
    // Lays out the top and, on threads, its subtrees, as if all had been built in place.
    static void Assemble(Subtree& tree, const std::deque<TopNode>& top, std::deque<Subtree>& subtrees,
                         std::size_t threads);
    // An interior node of the top and where it goes.
    struct PlacedNode {
        std::size_t node;
        KDTreeNode value;
    };
    // Lays out top node t and everything below it at node, depth first; a subtree gets
    // its room and its place, filled by Graft. Interior nodes are written after the grafts,
    // so that the threads grafting fault in the pages rather than this one.
    static void Emit(Subtree& tree, std::size_t node, const std::deque<TopNode>& top, std::size_t t,
                     const std::deque<Subtree>& subtrees, std::vector<GraftPlace>& places,
                     std::vector<PlacedNode>& interiors);
    std::size_t BuildThreadCount() const;
    static void MakeLeaf(Subtree& tree, std::size_t node, const Entries& entries);
    // Appends the child pair and turns node into an interior node over it; the
    // index of the lower child.
    static std::size_t MakeInterior(Subtree& tree, std::size_t node, int axis, float position);
    // Appends the child pair; node as an interior node over it.
    static PlacedNode AppendChildren(Subtree& tree, std::size_t node, int axis, float position);
    // Fills the room Emit made for the subtree. Grafts of different subtrees may run at once.
    static void Graft(Subtree& tree, const GraftPlace& place, const Subtree& subtree);
    void FinishBuild();

    template <class Leaf>
    bool IntersectLeaf(const KDTreeNode& node, Ray& ray, Leaf& leaf, KDTreeMailbox& mailbox) const;
    template <class Leaf>
    Mask4 IntersectLeafPacket(const KDTreeNode& node, RayPacket4& packet, Leaf& leaf,
                              KDTreeMailbox& mailbox) const;
    template <class Leaf>
    Mask4 IntersectEachRay(RayPacket4& packet, Leaf& leaf) const;
    // The node's objects: its word 0 for one object, else its run of the list.
    const std::uint32_t* LeafObjects(const KDTreeNode& node) const
    {
        return node.Count() == 1 ? &node.word0 : leafIndices_.data() + node.word0;
    }

    KDTreeArray<KDTreeNode> nodes_;
    KDTreeArray<std::uint32_t> leafIndices_;
    int maxDepth_ = -1;
    std::size_t buildThreads_ = 0;
    KDTreeStacks stacks_;
    BoundingBox bounds_;
};

// Enters one object's world bounds into the build lists and extends the running
// bounds. An object whose four world slabs along its longest axis fill less
// than two thirds of its world box goes in as those slabs (each valid one as its
// own entry); otherwise its whole world box goes in once when valid.
void AddObject(KDTreeArray<std::uint32_t>& indices, KDTreeArray<BoundingBox>& boxes, BoundingBox& bounds,
               const ObjectBounds& object, std::uint32_t j);

} // namespace Orvex
