/*
 * Builds the light hierarchy bottom-up. Each record becomes a leaf, a heap offers the cheapest
 * known pair, and merging goes on until one cluster is left as the root. The tables for drawing
 * representatives are then filled from the leaves upward, and the flat cut tree is made from the
 * root. Nodes point at each other and at lights inside other nodes, so they live in a deque, which
 * never moves them as it grows. Build works on locals and hands them to the members at the very
 * end, so a cancelled run changes nothing.
 */
#include "gi/VirtualLightsTree.h"

#include "foundation/GlobalOptions.h"
#include "foundation/WorkerGenerators.h"
#include "gi/ClusterSearchTree.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <queue>

namespace Orvex {

namespace {

// A cluster with the partner that was nearest when it was searched. Either may have been merged
// since, so Build checks both after taking an entry out.
struct Candidate {
    VirtualLightsTreeNode* cluster;
    VirtualLightsTreeNode* match;
    float metric;

    // std::greater over this comparison turns the priority queue into a min-heap with the cheapest
    // pair on top.
    bool operator>(const Candidate& other) const { return metric > other.metric; }
};

using CandidateHeap = std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>>;

void FillOwnTable(VirtualLightsTreeNode& node)
{
    node.table.Add(&node.light, Intensity(node.light.GetRecord().GetPower()));
    node.table.Normalise();
}

// An inner node's table: lights drawn from its children's combined tables, at most 16.
void FillDrawnTable(VirtualLightsTreeNode& node, RandomGeneratorMersenne& random)
{
    // The children enter with their tables' probabilities and not with their intensities, so a
    // brighter child gets no larger share here.
    const auto& first = node.left->table;
    const auto& second = node.right->table;
    DistributionTable<GILight> combined;
    combined.Reserve(first.GetCount() + second.GetCount());
    for (const auto* table : {&first, &second})
        for (std::size_t i = 0; i < table->GetCount(); ++i)
            combined.Add(table->GetItem(i), table->Probability(i));
    combined.Normalise();

    const std::size_t larger = std::max(first.GetCount(), second.GetCount());
    const std::size_t smaller = std::min(first.GetCount(), second.GetCount());
    // The table grows slowly towards the root. Children with 4 and 1 entries give 4, or 5 in a
    // quarter of the cases; two leaves give 2, since a ratio of 1 always adds one. Two full tables
    // of 16 would give 17 and are cut back to 16.
    std::size_t target = larger;
    if (random.NextFloat() < static_cast<float>(smaller) / static_cast<float>(larger))
        ++target;
    target = std::min<std::size_t>(target, 16);

    std::vector<const GILight*> chosen;
    chosen.reserve(target);
    const auto size = static_cast<float>(combined.GetCount());
    // Lights already chosen are drawn again and rejected, and one of tiny probability may hardly
    // ever come up, so the number of draws is limited. The table may then stay below target, but
    // the first draw is always accepted, so it has at least one entry.
    for (int draw = 0; draw < 1000 && chosen.size() < target; ++draw) {
        const auto pick = combined.Sample(random.NextFloat());
        if (std::find(chosen.begin(), chosen.end(), pick.item) != chosen.end())
            continue;
        chosen.push_back(pick.item);
        // The weight compares the pick with a uniform choice: among 4 lights a probability of 0.25
        // gives 1 and 0.5 gives 2.
        node.table.Add(pick.item, size * pick.probability);
    }
    node.table.Normalise();
}

void FillTables(VirtualLightsTreeNode& root, bool banding, RandomGeneratorMersenne& random)
{
    // Children first, without recursion: a chain-shaped tree can be as deep as it has leaves.
    std::vector<std::pair<VirtualLightsTreeNode*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        // Copied out of the stack, because pop_back destroys the entry. An inner node is met
        // twice: first to push itself again beneath its children, then, with childrenDone set,
        // when both of their tables are complete.
        auto [node, childrenDone] = stack.back();
        stack.pop_back();
        if (!node->IsLeaf() && !childrenDone) {
            stack.push_back({node, true});
            stack.push_back({node->right, false});
            stack.push_back({node->left, false});
            continue;
        }
        // With banding on, an inner node offers only its own representative; otherwise its table
        // points at lights held in the leaves below it.
        if (banding || node->IsLeaf())
            FillOwnTable(*node);
        else
            FillDrawnTable(*node, random);
    }
}

} // namespace

// A leaf starts with a box shrunk to one point and a cone of half-angle zero; unions widen both as
// clusters grow.
VirtualLightsTreeNode::VirtualLightsTreeNode(const VirtualLightRecord& record)
    : light(&record, record.GetPower()),
      bounds(record.GetPosition(), record.GetPosition()),
      cone(record.GetNormal(), 0.0f)
{
}

// The order of the arguments matters: first lends its record and alpha, while rgb, bounds, cone
// and light count come from both.
VirtualLightsTreeNode::VirtualLightsTreeNode(VirtualLightsTreeNode& first, VirtualLightsTreeNode& second)
    : left(&first),
      right(&second),
      light(&first.light.GetRecord(),
            {first.light.GetColour().r + second.light.GetColour().r, first.light.GetColour().g + second.light.GetColour().g,
             first.light.GetColour().b + second.light.GetColour().b, first.light.GetColour().a}),
      bounds(BoundingBox::Union(first.bounds, second.bounds)),
      cone(DirectionCone::Union(first.cone, second.cone)),
      lightCount(first.lightCount + second.lightCount)
{
}

float VirtualLightsTreeNode::ErrorEstimate(const Point& p) const
{
    return ClusterErrorEstimate(bounds, cone, GetIntensity(), p);
}

float VirtualLightsTreeNode::ErrorBound(const Point& p) const { return ClusterErrorBound(bounds, cone, p); }

void VirtualLightsTreeNode::UpdatePower()
{
    if (IsLeaf()) {
        light.SetColour(light.GetRecord().GetPower());
        return;
    }
    // The children go first, because their fresh colours are summed just below.
    left->UpdatePower();
    right->UpdatePower();
    const Colour& l = left->light.GetColour();
    const Colour& r = right->light.GetColour();
    light.SetColour({l.r + r.r, l.g + r.g, l.b + r.b, l.a});
}

LightNodeSetData ClusterData(const VirtualLightsTreeNode& node)
{
    return {node.bounds, node.GetIntensity(), node.cone};
}

// c2 is the squared scene diagonal, which puts the spread of normals on the scale of squared
// distances. For D = 2, a half-angle of 90 degrees and c2 = 100 the first factor is 100 + 4 = 104;
// a summed rgb of 3 with alpha 1 doubles it to 208. The + 1 keeps clusters without power ordered
// by their extent instead of all costing zero.
float ClusterMetric(const VirtualLightsTreeNode& a, const VirtualLightsTreeNode& b, float c2)
{
    const float d = BoundingBox::Union(a.bounds, b.bounds).DiagonalLength();
    const float angular = 1.0f - std::cos(DirectionCone::Union(a.cone, b.cone).halfAngle);
    const Colour& pa = a.light.GetColour();
    const Colour& pb = b.light.GetColour();
    return (angular * angular * c2 + d * d) * ((pa.r + pb.r + pa.g + pb.g + pa.b + pb.b) * pa.a / 3.0f + 1.0f);
}

void VirtualLightsTree::Build(float sceneDiagonal, GIProgress* progress)
{
    if (records_ == nullptr || records_->empty())
        return;
    auto nodes = std::make_unique<std::deque<VirtualLightsTreeNode>>();
    std::vector<VirtualLightsTreeNode*> leaves;
    leaves.reserve(records_->size());
    for (const VirtualLightRecord* record : *records_)
        leaves.push_back(&nodes->emplace_back(*record));

    const float c2 = sceneDiagonal * sceneDiagonal;
    ClusterSearchTree<VirtualLightsTreeNode> search(leaves, &c2);
    RandomGeneratorMersenne& random = GetWorkerMersenne();
    CandidateHeap heap;
    for (VirtualLightsTreeNode* leaf : leaves) {
        // Only locals have been filled so far, so returning here drops the new nodes and keeps the
        // previous tree.
        if (GetSkipWait())
            return;
        const auto match = search.FindNearest(*leaf);
        if (match.cluster != nullptr)
            heap.push({leaf, match.cluster, match.metric});
    }
    if (progress != nullptr)
        progress->Begin("Generating GI ", 100);
    std::size_t most = heap.size();
    // A single leaf never merges, so the loop below would not set a root for it.
    VirtualLightsTreeNode* root = leaves.size() == 1 ? leaves.front() : nullptr;
    while (!heap.empty()) {
        if (GetSkipWait())
            return;
        if (progress != nullptr) {
            const std::size_t n = heap.size();
            most = std::max(most, n);
            // Progress is the share of the heap already used up: 75 entries left of 100 report 25.
            progress->MaybeReport(static_cast<int>(static_cast<float>(most - n) * 100.0f / static_cast<float>(most)));
        }
        const Candidate candidate = heap.top();
        heap.pop();
        VirtualLightsTreeNode* g = candidate.cluster;
        VirtualLightsTreeNode* h = candidate.match;
        // Merging does not take old entries out of the heap. One whose own cluster is gone is
        // simply dropped, since the merged cluster searched for a partner of its own.
        if (g->merged)
            continue;
        // Here only the partner is gone. g still needs one, and the new pair goes back into the
        // heap because another entry may now be cheaper.
        if (h->merged) {
            const auto match = search.FindNearest(*g);
            if (match.cluster != nullptr)
                heap.push({g, match.cluster, match.metric});
            continue;
        }
        // Two clusters without intensity are equally likely to lead.
        const float ig = g->GetIntensity(), ih = h->GetIntensity();
        // The leader's record represents the merged cluster, so brighter clusters lead more often:
        // with intensities 3 and 1, g leads in three of four cases.
        const float share = ig + ih > 0.0f ? ig / (ih + ig) : 0.5f;
        const bool gFirst = random.NextFloat() < share;
        VirtualLightsTreeNode& first = gFirst ? *g : *h;
        VirtualLightsTreeNode& second = gFirst ? *h : *g;
        VirtualLightsTreeNode& merged = nodes->emplace_back(first, second);
        g->merged = h->merged = true;
        // Both parts must leave the search before the merged cluster looks for its partner, or it
        // could be matched with its own child.
        search.Remove(second);
        search.Replace(first, merged);
        root = &merged;
        const auto match = search.FindNearest(merged);
        if (match.cluster != nullptr)
            heap.push({&merged, match.cluster, match.metric});
    }
    FillTables(*root, GetGlobalOptionFlags().banding, random);
    auto cutTree = std::make_unique<LightCutTree>(*root);
    root->cutTree = cutTree.get();
    // No return lies between these assignments, so nodes, cut tree and root change together. The
    // old nodes are destroyed here, and pointers into the old tree end with them.
    nodes_ = std::move(nodes);
    cutTree_ = std::move(cutTree);
    root_ = root;
}

} // namespace Orvex
