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

struct Candidate {
    VirtualLightsTreeNode* cluster;
    VirtualLightsTreeNode* match;
    float metric;

    bool operator>(const Candidate& other) const { return metric > other.metric; }
};

using CandidateHeap = std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>>;

// The box around the box turned about the unit axis k by the angle of cosine c and sine s
// (Rodrigues' rotation as a matrix, applied to the centre and, in absolute value, to the half
// extents: the bounds of the eight turned corners).
BoundingBox RotatedBox(const BoundingBox& box, const Vector3& k, float c, float s)
{
    const float t = 1.0f - c;
    const Vector3 rows[3] = {{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
                             {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
                             {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}};
    const Vector3 centre = (box.min + box.max) * 0.5f;
    const Vector3 half = (box.max - box.min) * 0.5f;
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3& r = rows[i];
        const float mid = Dot(r, centre);
        const float reach = std::fabs(r.x) * half.x + std::fabs(r.y) * half.y + std::fabs(r.z) * half.z;
        lo[i] = mid - reach;
        hi[i] = mid + reach;
    }
    return BoundingBox({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
}

void FillOwnTable(VirtualLightsTreeNode& node)
{
    node.table.Add(&node.light, Intensity(node.light.GetRecord().GetPower()));
    node.table.Normalise();
}

// An inner node's table: lights drawn from its children's combined tables, at most 16.
void FillDrawnTable(VirtualLightsTreeNode& node, RandomGeneratorMersenne& random)
{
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
    std::size_t target = larger;
    if (random.NextFloat() < static_cast<float>(smaller) / static_cast<float>(larger))
        ++target;
    target = std::min<std::size_t>(target, 16);

    std::vector<const GILight*> chosen;
    chosen.reserve(target);
    const auto size = static_cast<float>(combined.GetCount());
    for (int draw = 0; draw < 1000 && chosen.size() < target; ++draw) {
        const auto pick = combined.Sample(random.NextFloat());
        if (std::find(chosen.begin(), chosen.end(), pick.item) != chosen.end())
            continue;
        chosen.push_back(pick.item);
        node.table.Add(pick.item, size * pick.probability);
    }
    node.table.Normalise();
}

void FillTables(VirtualLightsTreeNode& root, bool banding, RandomGeneratorMersenne& random)
{
    // Children first, without recursion: a chain-shaped tree can be as deep as it has leaves.
    std::vector<std::pair<VirtualLightsTreeNode*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        auto [node, childrenDone] = stack.back();
        stack.pop_back();
        if (!node->IsLeaf() && !childrenDone) {
            stack.push_back({node, true});
            stack.push_back({node->right, false});
            stack.push_back({node->left, false});
            continue;
        }
        if (banding || node->IsLeaf())
            FillOwnTable(*node);
        else
            FillDrawnTable(*node, random);
    }
}

} // namespace

VirtualLightsTreeNode::VirtualLightsTreeNode(const VirtualLightRecord& record)
    : light(&record, record.GetPower()),
      bounds(record.GetPosition(), record.GetPosition()),
      cone(record.GetNormal(), 0.0f)
{
}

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
    const float d = bounds.Distance(p);
    if (d == 0.0f)
        return FLT_MAX;
    return GetIntensity() * ErrorBound(p) / (d * d);
}

float VirtualLightsTreeNode::ErrorBound(const Point& p) const
{
    BoundingBox box = BoundingBox::FromPoints(p - bounds.min, p - bounds.max);
    const Vector3& axis = cone.axis;
    // The angle is acos of the axis' z, so its cosine and sine come without trigonometry.
    if (axis == Vector3{0.0f, 0.0f, -1.0f}) {
        box = RotatedBox(box, {1.0f, 0.0f, 0.0f}, -1.0f, 0.0f);
    } else if (!(axis == Vector3{0.0f, 0.0f, 1.0f})) {
        const float c = std::clamp(axis.z, -1.0f, 1.0f);
        box = RotatedBox(box, Normalise(Cross(axis, {0.0f, 0.0f, 1.0f})), c, std::sqrt(1.0f - c * c));
    }
    const float z = box.max.z;
    const auto square = [](float v) { return v * v; };
    // Above the plane the vector nearest the axis bounds the angle; on an axis that the box
    // spans across, that vector has no offset at all.
    const auto nearest = [&](float lo, float hi) {
        return lo <= 0.0f && hi >= 0.0f ? 0.0f : std::min(square(lo), square(hi));
    };
    float xTerm, yTerm;
    if (z >= 0.0f) {
        xTerm = nearest(box.min.x, box.max.x);
        yTerm = nearest(box.min.y, box.max.y);
    } else {
        xTerm = std::max(square(box.min.x), square(box.max.x));
        yTerm = std::max(square(box.min.y), square(box.max.y));
    }
    const float theta = std::acos(z / std::sqrt(z * z + xTerm + yTerm));
    return theta > cone.halfAngle ? std::cos(theta - cone.halfAngle) : 1.0f;
}

void VirtualLightsTreeNode::UpdatePower()
{
    if (IsLeaf()) {
        light.SetColour(light.GetRecord().GetPower());
        return;
    }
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
        if (GetSkipWait())
            return;
        const auto match = search.FindNearest(*leaf);
        if (match.cluster != nullptr)
            heap.push({leaf, match.cluster, match.metric});
    }
    if (progress != nullptr)
        progress->Begin("Generating GI ", 100);
    std::size_t most = heap.size();
    VirtualLightsTreeNode* root = leaves.size() == 1 ? leaves.front() : nullptr;
    while (!heap.empty()) {
        if (GetSkipWait())
            return;
        if (progress != nullptr) {
            const std::size_t n = heap.size();
            most = std::max(most, n);
            progress->MaybeReport(static_cast<int>(static_cast<float>(most - n) * 100.0f / static_cast<float>(most)));
        }
        const Candidate candidate = heap.top();
        heap.pop();
        VirtualLightsTreeNode* g = candidate.cluster;
        VirtualLightsTreeNode* h = candidate.match;
        if (g->merged)
            continue;
        if (h->merged) {
            const auto match = search.FindNearest(*g);
            if (match.cluster != nullptr)
                heap.push({g, match.cluster, match.metric});
            continue;
        }
        // Two clusters without intensity are equally likely to lead.
        const float ig = g->GetIntensity(), ih = h->GetIntensity();
        const float share = ig + ih > 0.0f ? ig / (ih + ig) : 0.5f;
        const bool gFirst = random.NextFloat() < share;
        VirtualLightsTreeNode& first = gFirst ? *g : *h;
        VirtualLightsTreeNode& second = gFirst ? *h : *g;
        VirtualLightsTreeNode& merged = nodes->emplace_back(first, second);
        g->merged = h->merged = true;
        search.Remove(second);
        search.Replace(first, merged);
        root = &merged;
        const auto match = search.FindNearest(merged);
        if (match.cluster != nullptr)
            heap.push({&merged, match.cluster, match.metric});
    }
    FillTables(*root, GetGlobalOptionFlags().banding, random);
    nodes_ = std::move(nodes);
    root_ = root;
}

} // namespace Orvex
