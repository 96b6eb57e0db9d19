#pragma once

#include <cmath>

namespace Orvex {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    constexpr bool operator==(const Vector2&) const = default;
};

// Three floats; points, normals and directions share this one layout.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr float operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr float& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }

    constexpr Vector3& operator+=(const Vector3& q) { x += q.x; y += q.y; z += q.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& q) { x -= q.x; y -= q.y; z -= q.z; return *this; }
    // Component-wise product.
    constexpr Vector3& operator*=(const Vector3& q) { x *= q.x; y *= q.y; z *= q.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr void Negate() { x = -x; y = -y; z = -z; }

    constexpr bool operator==(const Vector3&) const = default;
};

using Point = Vector3;
using Normal = Vector3;

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr bool operator==(const Vector4&) const = default;
};

constexpr Vector3 operator+(Vector3 p, const Vector3& q) { return p += q; }
constexpr Vector3 operator-(Vector3 p, const Vector3& q) { return p -= q; }
constexpr Vector3 operator-(Vector3 p) { p.Negate(); return p; }
constexpr Vector3 operator*(Vector3 p, float s) { return p *= s; }
constexpr Vector3 operator*(float s, Vector3 p) { return p *= s; }
constexpr Vector3 operator/(const Vector3& p, float s) { return {p.x / s, p.y / s, p.z / s}; }

constexpr float Dot(const Vector3& p, const Vector3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

constexpr Vector3 Cross(const Vector3& p, const Vector3& q)
{
    return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}

inline float Length(const Vector3& p) { return std::sqrt(Dot(p, p)); }

// Divides by the length; a zero vector gives NaN components. Always inlined: left out of line,
// its result comes back in two registers that callers store and read back as one, a load that
// waits for both stores.
[[gnu::always_inline]] inline Vector3 Normalise(const Vector3& p) { return p / Length(p); }

// v divided by its length taken in double precision.
inline Vector3 NormaliseInDouble(const Vector3& v)
{
    const double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                    static_cast<double>(v.z) * v.z);
    return {static_cast<float>(v.x / length), static_cast<float>(v.y / length), static_cast<float>(v.z / length)};
}

constexpr Vector3 Half(const Vector3& p) { return p * 0.5f; }

inline Vector3 Reflect(const Vector3& d, const Vector3& n) { return d - 2.0f * Dot(d, n) * n; }

// n faces against d; the caller rules out total internal reflection beforehand.
inline Vector3 Refract(const Vector3& d, const Vector3& n, float eta)
{
    const float c = Dot(d, n);
    return eta * d - (eta * c + std::sqrt(1.0f - (1.0f - c * c) * (eta * eta))) * n;
}

// Maps two numbers in [0, 1) to a uniformly distributed unit direction.
inline Vector3 UniformSphereDirection(float a, float b)
{
    const float angle = 2.0f * 3.1415927f * a;
    const float z = 1.0f - 2.0f * b;
    const float r = std::sqrt(1.0f - z * z);
    return {r * std::cos(angle), r * std::sin(angle), z};
}

// Ties prefer x to y and y to z.
constexpr float LargestComponent(const Vector3& p)
{
    if (p.x >= p.y && p.x >= p.z)
        return p.x;
    return p.y >= p.z ? p.y : p.z;
}

// A NaN component counts as zero.
constexpr bool IsZeroComponent(float v) { return !(v < 0.0f || v > 0.0f); }
constexpr bool IsZero(const Vector2& p) { return IsZeroComponent(p.x) && IsZeroComponent(p.y); }
constexpr bool IsZero(const Vector3& p)
{
    return IsZeroComponent(p.x) && IsZeroComponent(p.y) && IsZeroComponent(p.z);
}

constexpr Vector3 ClampNegativeToZero(const Vector3& p)
{
    return {p.x < 0.0f ? 0.0f : p.x, p.y < 0.0f ? 0.0f : p.y, p.z < 0.0f ? 0.0f : p.z};
}

inline Vector2 Abs(const Vector2& p) { return {std::fabs(p.x), std::fabs(p.y)}; }

} // namespace Orvex
