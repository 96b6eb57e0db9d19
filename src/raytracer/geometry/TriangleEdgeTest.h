#pragma once
// The deciding test for a ray that passes a triangle so near an edge or corner that the
// record test's rounding could place it on either side. It works on the corner points
// themselves, seen along the ray: each point is moved once into the ray's own sheared frame,
// where the ray is the origin, so a corner or edge shared by two triangles has the same
// coordinates in both, and the edge's sign, taken exactly, is opposite in the two. A ray
// exactly on an edge or corner is given to the triangles the origin enters when moved an
// infinitely small step along the frame's first axis (then, on a tie, its second): every
// edge and corner shared by triangles that face the same way goes to exactly one of them.
#include "foundation/Vector.h"

namespace Orvex {

class MeshTriangle;

// A ray in the frame where it runs along the z axis from the origin.
struct ShearedRay {
    Point origin;
    int kx;
    int ky;
    int kz;
    float sx;
    float sy;
};

ShearedRay MakeShearedRay(const Point& origin, const Vector3& direction);

// True when the ray meets the triangle's interior, or an edge or corner given to it.
bool RayEntersTriangle(const ShearedRay& ray, const MeshTriangle& triangle);

} // namespace Orvex
