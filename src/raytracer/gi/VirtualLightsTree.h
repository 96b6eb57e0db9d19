#pragma once
// The light hierarchy of light cuts: leaves are the virtual point lights, inner nodes are
// clusters made by merging, pair by pair, the two clusters cheapest under the cluster metric.
// Each node carries its cluster's summed power, a representative light, a box of positions,
// a cone of normals and a small table of lights to draw representatives from.
#include "foundation/BoundingBox.h"
#include "foundation/DirectionCone.h"
#include "gi/GILight.h"
#include "gi/LightCutTree.h"
#include "gi/LightNodeSetData.h"
#include "gi/DistributionTable.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// Where a long build reports how far it got.
class GIProgress {
public:
    virtual void Begin(const std::string& task, int total) = 0;
    virtual void MaybeReport(int current) = 0;

protected:
    ~GIProgress() = default;
};

class VirtualLightsTreeNode {
public:
    using Pick = DistributionTable<GILight>::Pick;

    // A leaf of one record, with the record's power.
    explicit VirtualLightsTreeNode(const VirtualLightRecord& record);
    // The cluster of two: powers summed with first's alpha, first's record as representative.
    VirtualLightsTreeNode(VirtualLightsTreeNode& first, VirtualLightsTreeNode& second);

    float GetIntensity() const { return Intensity(light.GetColour()); }
    const Point& GetPosition() const { return light.GetRecord().GetPosition(); }
    bool IsLeaf() const { return left == nullptr; }

    // A light of the table for a uniform x in [0, 1), with its probability. A leaf's table
    // holds only its own light, which is answered without reading the table.
    Pick PickLight(float x) const { return IsLeaf() ? Pick{&light, 1.0f} : table.Sample(x); }
    // FLT_MAX when the point lies in the box, else I x ErrorBound / distance².
    float ErrorEstimate(const Point& p) const;
    // At most 1: bounds the cosine between a light's normal and its direction to p.
    float ErrorBound(const Point& p) const;
    // Re-reads the records' powers and re-sums the clusters; boxes, cones and tables stay.
    void UpdatePower();

    VirtualLightsTreeNode* left = nullptr;
    VirtualLightsTreeNode* right = nullptr;
    GILight light;
    BoundingBox bounds;
    DirectionCone cone;
    bool merged = false;
    std::int32_t lightCount = 1;
    DistributionTable<GILight> table;
    // Set on the root of a built tree: the flat form that light cuts walk.
    const LightCutTree* cutTree = nullptr;
};

// What the cluster search tree needs of a node.
LightNodeSetData ClusterData(const VirtualLightsTreeNode& node);
inline Point ClusterPosition(const VirtualLightsTreeNode& node) { return node.GetPosition(); }
// ((1 - cos b)² c2 + D²) x (summed rgb of both x a's alpha / 3 + 1), D the diagonal of the
// united boxes, b the half-angle of the united cones.
float ClusterMetric(const VirtualLightsTreeNode& a, const VirtualLightsTreeNode& b, float c2);

class VirtualLightsTree {
public:
    explicit VirtualLightsTree(const std::vector<VirtualLightRecord*>* records = nullptr) : records_(records) {}

    void SetRecords(const std::vector<VirtualLightRecord*>* records) { records_ = records; }
    // Clusters every record; a single record becomes the root. A cancel request (the
    // skip-wait flag) stops it and leaves the tree as it was.
    void Build(float sceneDiagonal, GIProgress* progress = nullptr);
    void UpdatePower()
    {
        if (root_ == nullptr)
            return;
        root_->UpdatePower();
        cutTree_->UpdatePower();
    }

    VirtualLightsTreeNode* GetRoot() const { return root_; }
    // The root pointer itself, read anew by every cut.
    VirtualLightsTreeNode* const& GetRootReference() const { return root_; }
    std::size_t GetNodeCount() const { return nodes_ ? nodes_->size() : 0; }

private:
    const std::vector<VirtualLightRecord*>* records_;
    std::unique_ptr<std::deque<VirtualLightsTreeNode>> nodes_;
    std::unique_ptr<LightCutTree> cutTree_;
    VirtualLightsTreeNode* root_ = nullptr;
};

} // namespace Orvex
