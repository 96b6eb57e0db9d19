#pragma once
// What the cluster search tree knows of a cluster of virtual lights, or of a whole subtree of
// clusters: the box of positions, the intensity and the cone of normals.
#include "foundation/BoundingBox.h"
#include "foundation/DirectionCone.h"

#include <cfloat>

namespace Orvex {

struct LightNodeSetData {
    BoundingBox bounds;
    float intensity = FLT_MAX;
    DirectionCone cone;

    // The empty data: empty box, intensity FLT_MAX, empty cone.
    static LightNodeSetData Empty() { return {}; }
    // Box and cone unions, the smaller intensity.
    static LightNodeSetData Union(const LightNodeSetData& a, const LightNodeSetData& b);
};

// The pruning estimate of the cluster metric between query q and any cluster of subtree s;
// c2 is the squared scene diagonal.
float ClusterSubtreeEstimate(const LightNodeSetData& q, const LightNodeSetData& s, float c2);

} // namespace Orvex
