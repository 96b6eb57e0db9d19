/*
 * Measures triangles under a transform and draws uniform points on them, taking position and
 * shading normal from the same barycentric pair.
 */
#include "geometry/MeshSurfaceSampling.h"

#include "foundation/WorkerGenerators.h"
#include "geometry/MeshTriangle.h"
#include "geometry/SpaceTransforms.h"

#include <cmath>

namespace Orvex {

float TransformedTriangleArea(const MeshTriangle& triangle, const Matrix3x4& forward)
{
    // The edges are transformed before the cross product, so non-uniform scale and shear are
    // accounted for.
    const Vector3 e1 = TransformDirection(forward, *triangle.GetEdge(0));
    const Vector3 e2 = TransformDirection(forward, *triangle.GetEdge(1));
    const Vector3 n = CrossProduct(e1, e2);
    return 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

Vector2 RandomBarycentric()
{
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    float a = generator.NextFloat();
    float b = generator.NextFloat();
    // Pairs beyond the diagonal of the unit square are mirrored back into the triangle, which
    // keeps the density uniform without a redraw: (0.75, 0.5) becomes (0.25, 0.5).
    if (a + b > 1.0f) {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    return {a, b};
}

SurfacePoint RandomSurfacePoint(const MeshTriangle& triangle)
{
    const Vector2 uv = RandomBarycentric();
    return {&triangle, uv, triangle.GetPosition(uv), triangle.GetShadingNormal(uv)};
}

} // namespace Orvex
