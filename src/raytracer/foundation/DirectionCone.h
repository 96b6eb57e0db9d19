#pragma once

#include "foundation/Vector.h"

namespace Orvex {

inline constexpr float kConePi = 3.1415927f;

// An axis and a half-angle (radians) bounding a set of directions.
// The empty cone has a zero axis and angle 0; the whole sphere a zero axis and angle π.
struct DirectionCone {
    Vector3 axis;
    float halfAngle = 0.0f;

    constexpr DirectionCone() = default;
    // Normalises the axis unless it is exactly zero.
    DirectionCone(const Vector3& axis_, float halfAngle_);

    // The cone of one direction.
    static DirectionCone FromDirection(const Vector3& d) { return {d, 0.0f}; }

    bool IsWhole() const { return halfAngle >= kConePi; }
    bool IsEmpty() const { return axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f && halfAngle == 0.0f; }
    bool Contains(const Vector3& d, float tolerance) const;

    // Half-angle that a must open to so as to take in b (b's angle is subtracted).
    static float MergedAngle(const DirectionCone& a, const DirectionCone& b);
    static float AngleTo(const DirectionCone& cone, const Vector3& d) { return MergedAngle(cone, FromDirection(d)); }
    static DirectionCone Union(const DirectionCone& a, const DirectionCone& b);
};

inline constexpr DirectionCone EmptyDirectionCone{};
inline constexpr DirectionCone FullSphereDirectionCone = [] {
    DirectionCone whole;
    whole.halfAngle = kConePi;
    return whole;
}();

} // namespace Orvex
