#pragma once
// Random points on mesh triangles for the lights that sample a mesh's surface: the area a
// triangle covers under a transform, and a point drawn uniformly over one triangle with the
// calling worker's generator.
#include "foundation/Vector.h"
#include "scene/TransformPair.h"

namespace Orvex {

class MeshTriangle;

// Half the length of the cross product of the triangle's two edges taken through the linear
// part of the matrix.
float TransformedTriangleArea(const MeshTriangle& triangle, const Matrix3x4& forward);

// A barycentric pair uniform over a triangle, from two draws of the worker's Mersenne twister.
Vector2 RandomBarycentric();

struct SurfacePoint {
    const MeshTriangle* triangle;
    Vector2 uv;
    Point position; // object space
    Normal normal;  // the object-space shading normal there, not necessarily of unit length
};

// A point uniform over the triangle.
SurfacePoint RandomSurfacePoint(const MeshTriangle& triangle);

} // namespace Orvex
