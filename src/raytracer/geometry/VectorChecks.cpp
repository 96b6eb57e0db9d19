/*
 * Detects triangles too thin to use.
 */
#include "geometry/VectorChecks.h"

#include "geometry/SpaceTransforms.h"

namespace Orvex {

bool IsNearlyCollinear(const Point& a, const Point& b, const Point& c)
{
    const Vector3 n = CrossProduct(b - a, b - c);
    const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
    // Negating the comparison makes a NaN count as collinear.
    return !(static_cast<double>(squared) > 5e-24);
}

} // namespace Orvex
