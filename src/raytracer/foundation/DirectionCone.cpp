/*
 * Tests and merges cones of directions, each given by an axis and a half angle in radians. Union
 * first settles the cases that need no new axis: a full sphere, an empty cone, equal axes, or one
 * cone inside the other. Otherwise it places a new axis between the two, computing in double
 * precision because the cross product of close axes is small and loses digits in float.
 */
#include "foundation/DirectionCone.h"

#include "foundation/SampleMappings.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

namespace {

struct Double3 {
    double x, y, z;

    explicit Double3(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}
    Double3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    Double3 operator+(const Double3& q) const { return {x + q.x, y + q.y, z + q.z}; }
    Double3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector3 ToFloat() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
};

double Dot(const Double3& p, const Double3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

Double3 Cross(const Double3& p, const Double3& q)
{
    return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}

Double3 Normalise(const Double3& p) { return p * (1.0 / std::sqrt(Dot(p, p))); }

// Rodrigues' rotation of v about the unit axis k, right-handed.
Double3 Rotate(const Double3& v, const Double3& k, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1.0 - c));
}

float AngleBetweenAxes(const DirectionCone& a, const DirectionCone& b)
{
    // Rounding can push the dot product of unit vectors just past 1 or -1, where acos returns NaN.
    return std::acos(std::clamp(Orvex::Dot(a.axis, b.axis), -1.0f, 1.0f));
}

} // namespace

// A zero axis is stored as it is, since it has no direction to normalise.
DirectionCone::DirectionCone(const Vector3& axis_, float halfAngle_)
    : axis(axis_.x == 0.0f && axis_.y == 0.0f && axis_.z == 0.0f ? axis_ : Orvex::Normalise(axis_)),
      halfAngle(halfAngle_)
{
}

bool DirectionCone::Contains(const Vector3& d, float tolerance) const
{
    const Vector3 n = Orvex::Normalise(d);
    // The cap at 1 keeps a direction along the axis from turning into NaN through rounding. The
    // tolerance, in radians, widens the cone.
    return std::acos(std::min(Orvex::Dot(n, axis), 1.0f)) <= tolerance + halfAngle;
}

float DirectionCone::MergedAngle(const DirectionCone& a, const DirectionCone& b)
{
    if (a.IsEmpty())
        return kConePi - b.halfAngle;
    if (b.IsEmpty())
        return a.halfAngle;
    if (a.halfAngle >= kConePi)
        return kConePi;
    if (b.halfAngle >= kConePi)
        return a.halfAngle;
    const float theta = AngleBetweenAxes(a, b);
    return std::max((theta + a.halfAngle - b.halfAngle) * 0.5f, a.halfAngle);
}

DirectionCone DirectionCone::Union(const DirectionCone& a, const DirectionCone& b)
{
    if (a.halfAngle >= kConePi || b.halfAngle >= kConePi)
        return FullSphereDirectionCone;
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    if (a.axis == b.axis)
        return {a.axis, std::max(a.halfAngle, b.halfAngle)};

    const float theta = AngleBetweenAxes(a, b);
    // Half of the span from the far edge of one cone to the far edge of the other. Half angles 0.2
    // and 0.4 with axes 1.0 apart give (1.0 + 0.2 + 0.4) / 2 = 0.8.
    const float l = (theta + a.halfAngle + b.halfAngle) / 2.0f;
    if (l >= kConePi)
        return FullSphereDirectionCone;
    // a >= (theta + a + b) / 2 is the same as a >= theta + b, which means that a already holds all
    // of b.
    if (a.halfAngle >= l)
        return a;
    if (b.halfAngle >= l)
        return b;

    const Vector3 gap = a.axis - b.axis;
    // Axes closer than this on every component have a cross product too short to give a reliable
    // rotation axis.
    if (std::fabs(gap.x) >= 1e-5f || std::fabs(gap.y) >= 1e-5f || std::fabs(gap.z) >= 1e-5f) {
        const Double3 axisA(a.axis);
        // The sum of two unit axes points halfway between them, and the cross product is the axis
        // that turns a towards b.
        Double3 s = axisA + Double3(b.axis);
        Double3 r = Cross(axisA, Double3(b.axis));
        if (std::fabs(s.x) < 1e-5 && std::fabs(s.y) < 1e-5 && std::fabs(s.z) < 1e-5) {
            // Opposite axes: any axis perpendicular to both will do.
            s = Double3(PerpendicularVector(a.axis));
            // Recomputed from the new s, so that a positive rotation still leads from a towards b.
            r = Cross(axisA, s);
        }
        r = Normalise(r);
        s = Normalise(s);
        // Moves the halfway axis towards the wider cone. With half angles 0.2 and 0.4 and axes 1.0
        // apart, it turns by 0.1 and ends 0.6 from a and 0.4 from b; 0.6 + 0.2 and 0.4 + 0.4 both
        // give the 0.8 found above.
        if (a.halfAngle != b.halfAngle)
            s = Rotate(s, r, (static_cast<double>(b.halfAngle) - a.halfAngle) / 2.0);
        return {s.ToFloat(), l};
    }
    // For nearly equal axes a's axis is kept. Twice l is theta plus both half angles, which is
    // wide enough to hold b around that axis, though wider than needed.
    return {a.axis, 2.0f * l};
}

} // namespace Orvex
