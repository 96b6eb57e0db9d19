#pragma once
// The virtual-lights tree as the light cut walks it: every node's box, cone, power and light
// table in flat arrays, breadth first from the root with the two children of a node side by
// side, and each drawable light's position and normal beside its light. A cut's nodes near
// the root then share cache lines, and a node's error estimate and its representative's
// shading read no tree node, table vector or record.
#include "foundation/BoundingBox.h"
#include "foundation/Colour.h"
#include "foundation/DirectionCone.h"
#include "foundation/Prefetch.h"
#include "gi/DistributionTable.h"

#include <cstdint>
#include <vector>

namespace Orvex {

class GILight;
class VirtualLightsTreeNode;

// FLT_MAX when p lies in the box, else intensity x ClusterErrorBound / distance².
float ClusterErrorEstimate(const BoundingBox& bounds, const DirectionCone& cone, float intensity, const Point& p);
// At most 1: bounds the cosine between a normal of the cone and the direction from the box to p.
float ClusterErrorBound(const BoundingBox& bounds, const DirectionCone& cone, const Point& p);

class LightCutTree {
public:
    struct alignas(64) Node {
        BoundingBox bounds;
        DirectionCone cone;
        Colour power;
        // The left child's index, the right one following it; 0 for a leaf (the root is 0).
        std::uint32_t children;
        // A leaf: its own light. An inner node: its table's first entry x 16 + count - 1.
        std::uint32_t table;

        bool IsLeaf() const { return children == 0; }
    };
    struct TableEntry {
        float cumulative;
        std::uint32_t light;
    };
    struct DrawnLight {
        Point position;
        Normal normal;
        const GILight* light;
    };

    // Lays out the tree below root, whose tables are filled.
    explicit LightCutTree(const VirtualLightsTreeNode& root);

    // The light of node i's table for a uniform u in [0, 1), as VirtualLightsTreeNode::PickLight.
    std::uint32_t PickLight(std::uint32_t i, float u) const
    {
        const Node& node = nodes_[i];
        if (node.IsLeaf())
            return node.table;
        const TableEntry* table = &entries_[node.table >> 4];
        return table[SearchCumulative(table, (node.table & 15u) + 1, u)].light;
    }
    const Node& GetNode(std::uint32_t i) const { return nodes_[i]; }
    const DrawnLight& GetLight(std::uint32_t i) const { return lights_[i]; }
    const VirtualLightsTreeNode* GetTreeNode(std::uint32_t i) const { return treeNodes_[i]; }
    // Fetches what splitting node i reads of its children.
    void PrefetchChildren(std::uint32_t i) const
    {
        const std::uint32_t c = nodes_[i].children;
        Prefetch(&nodes_[c]);
        Prefetch(&nodes_[c + 1]);
        Prefetch(&treeNodes_[c]);
    }
    // Fetches the tables (or, for leaves, the lights) of node c and of its sibling c + 1,
    // which a split is about to draw from.
    void PrefetchDraws(std::uint32_t c) const
    {
        for (const Node* node : {&nodes_[c], &nodes_[c + 1]}) {
            if (node->IsLeaf())
                Prefetch(&lights_[node->table]);
            else
                Prefetch(&entries_[node->table >> 4]);
        }
    }
    // Copies the tree nodes' powers again.
    void UpdatePower();

private:
    std::vector<Node> nodes_;
    std::vector<TableEntry> entries_;
    std::vector<DrawnLight> lights_;
    std::vector<const VirtualLightsTreeNode*> treeNodes_;
};

} // namespace Orvex
