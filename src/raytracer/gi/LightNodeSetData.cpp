/*
 * Merges the data of two light clusters and estimates how far apart two sets lie in position and
 * direction, weighted by intensity.
 */
#include "gi/LightNodeSetData.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

LightNodeSetData LightNodeSetData::Union(const LightNodeSetData& a, const LightNodeSetData& b)
{
    return {BoundingBox::Union(a.bounds, b.bounds), std::min(a.intensity, b.intensity),
            DirectionCone::Union(a.cone, b.cone)};
}

float ClusterSubtreeEstimate(const LightNodeSetData& q, const LightNodeSetData& s, float c2)
{
    const float f = q.bounds.DiagonalTowards(s.bounds);
    const float gamma = DirectionCone::MergedAngle(q.cone, s.cone);
    // Cones merging to 90 degrees give 1, so the angular term is then c2 itself.
    const float angular = 1.0f - std::cos(gamma);
    return (angular * angular * c2 + f * f) * (q.intensity + s.intensity + 1.0f);
}

} // namespace Orvex
