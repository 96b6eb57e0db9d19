#include "geometry/TriangleEdgeTest.h"

#include "geometry/MeshTriangle.h"

#include <cmath>
#include <utility>

namespace Orvex {

namespace {

struct FramePoint {
    float x;
    float y;
};

FramePoint ToFrame(const ShearedRay& ray, const Point& p)
{
    const float ax = p[ray.kx] - ray.origin[ray.kx];
    const float ay = p[ray.ky] - ray.origin[ray.ky];
    const float az = p[ray.kz] - ray.origin[ray.kz];
    return {ax - ray.sx * az, ay - ray.sy * az};
}

// Twice the signed area of (origin, p, q) with the orientation of the edge p -> q; the
// products of floats are exact in double, so the sign is exact and swapping p and q negates
// the value exactly.
double EdgeSide(const FramePoint& p, const FramePoint& q)
{
    return static_cast<double>(q.x) * p.y - static_cast<double>(q.y) * p.x;
}

// The origin lies on the edge p -> q of a triangle of the given orientation: the edge is the
// triangle's when a step of the origin along +x, or along +y where the edge runs along x,
// enters it.
bool ClaimsEdge(const FramePoint& p, const FramePoint& q, bool positive)
{
    double ex = static_cast<double>(q.x) - p.x;
    double ey = static_cast<double>(q.y) - p.y;
    if (!positive) {
        ex = -ex;
        ey = -ey;
    }
    return ey > 0.0 || (ey == 0.0 && ex < 0.0);
}

} // namespace

ShearedRay MakeShearedRay(const Point& origin, const Vector3& direction)
{
    ShearedRay ray;
    ray.origin = origin;
    ray.kz = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(direction[axis]) > std::fabs(direction[ray.kz]))
            ray.kz = axis;
    ray.kx = (ray.kz + 1) % 3;
    ray.ky = (ray.kz + 2) % 3;
    // Keeps the frame right-handed along the ray, so orientations agree with the face's side.
    if (direction[ray.kz] < 0.0f)
        std::swap(ray.kx, ray.ky);
    ray.sx = direction[ray.kx] / direction[ray.kz];
    ray.sy = direction[ray.ky] / direction[ray.kz];
    return ray;
}

bool RayEntersTriangle(const ShearedRay& ray, const MeshTriangle& triangle)
{
    const FramePoint corners[3] = {ToFrame(ray, triangle.GetPoint(0)), ToFrame(ray, triangle.GetPoint(1)),
                                   ToFrame(ray, triangle.GetPoint(2))};
    double sides[3];
    for (int i = 0; i < 3; ++i)
        sides[i] = EdgeSide(corners[i], corners[(i + 1) % 3]);
    const double area = sides[0] + sides[1] + sides[2];
    if (area == 0.0 || std::isnan(area))
        return false;
    const bool positive = area > 0.0;
    for (int i = 0; i < 3; ++i) {
        if (sides[i] == 0.0) {
            if (!ClaimsEdge(corners[i], corners[(i + 1) % 3], positive))
                return false;
        } else if ((sides[i] > 0.0) != positive) {
            return false;
        }
    }
    return true;
}

} // namespace Orvex
