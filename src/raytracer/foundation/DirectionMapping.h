#pragma once
// Directions to angles and to environment-map coordinates.
#include "foundation/Vector.h"

#include <cmath>
#include <cstdint>

namespace Orvex {

inline constexpr float kInverseTwoPi = 0.15915494f;
inline constexpr float kInversePi = 0.31830987f;
inline constexpr float kHalfPi = 1.5707964f;

// Polar angle θ from +z, azimuth φ from +x.
inline Vector3 SphericalToDirection(float theta, float phi)
{
    const float s = std::sin(theta);
    return {s * std::cos(phi), s * std::sin(phi), std::cos(theta)};
}

struct SphericalCoordinates {
    float radius;
    float elevation;  // -asin(z / r): negative above the horizon
    float azimuth;    // atan2(x, -y)
};

inline SphericalCoordinates DirectionToSpherical(const Vector3& v)
{
    const float r = Length(v);
    return {r, -std::asin(v.z / r), std::atan2(v.x, -v.y)};
}

inline Vector2 SphericalToPixel(const SphericalCoordinates& angles, std::uint64_t width, std::uint64_t height)
{
    return {static_cast<float>(width) * (angles.azimuth * kInverseTwoPi + 0.5f),
            static_cast<float>(height) * (angles.elevation * kInversePi + 0.5f)};
}

inline float AngularMapV(const Vector3& d)
{
    const float r = std::sqrt(d.x * d.x + d.y * d.y);
    if (std::fabs(d.z) > r)
        return d.z > 0.0f ? 1.0f - 0.25f * r / d.z : -0.25f * r / d.z;
    return (d.z / r + 2.0f) * 0.25f;
}

// (u, v, w) of direction d in an environment map of projection kind 1 (latitude-longitude),
// 2 (angular), 3 (polar, a fisheye about +z), 4 or 5 (the given coordinates); any other
// kind gives (0, 0, 0).
inline Vector3 DirectionToMapCoordinates(int kind, const Vector3& d, const Vector3& given)
{
    switch (kind) {
    case 1:
        return {std::atan2(d.x, -d.y) * kInverseTwoPi + 0.5f, std::asin(d.z) * kInversePi + 0.5f, 0.0f};
    case 2:
        return {std::atan2(d.x, -d.y) * kInverseTwoPi + 0.5f, AngularMapV(d), 0.0f};
    case 3: {
        const float phi = std::atan2(d.x, -d.y);
        const float a = 0.5f - (std::asin(d.z) + kHalfPi) * kInverseTwoPi;
        return {std::cos(phi) * a + 0.5f, std::sin(phi) * a + 0.5f, 0.0f};
    }
    case 4:
    case 5:
        return given;
    }
    return {};
}

}  // namespace Orvex
