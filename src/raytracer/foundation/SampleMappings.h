#pragma once
// Uniform random numbers turned into directions and points. The draw order is part of
// each mapping: streams reproduce only when every caller draws in the same order.
#include "foundation/RandomNumberGenerator.h"
#include "foundation/Vector.h"

#include <array>
#include <cmath>

namespace Orvex {

inline constexpr float kTwoPi = 6.2831855f;

// Uniform over the unit sphere: z = 1 - 2 u1, azimuth 2π u2.
inline Vector3 SampleUniformSphere(RandomNumberGenerator& generator)
{
    const float u1 = generator.NextFloat();
    const float u2 = generator.NextFloat();
    return UniformSphereDirection(u2, u1);
}

// Uniform over the half of the sphere that n points into (a sample outside is mirrored).
inline Vector3 SampleUniformHemisphere(RandomNumberGenerator& generator, const Vector3& n)
{
    const Vector3 d = SampleUniformSphere(generator);
    const float dn = Dot(d, n);
    return dn > 0.0f ? d : d - 2.0f * dn * n;
}

// Cosine-weighted about the unit vector n.
inline Vector3 SampleCosineDirection(RandomNumberGenerator& generator, const Vector3& n)
{
    Vector3 p = n + SampleUniformSphere(generator);
    if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
        p = n;
    return Normalise(p);
}

// A vector perpendicular to v: the component of smallest magnitude zeroed, the other two
// swapped with one sign change. Exact in any precision, since it only moves components.
Vector3 PerpendicularVector(const Vector3& v);

// Uniform over the directions within the cone's half-angle around -z.
struct ConeSampler {
    RandomNumberGenerator* generator;
    float cosMax;

    Vector3 Sample() const
    {
        const float c = generator->Uniform(1.0f - cosMax);
        const float phi = generator->Uniform(kTwoPi);
        const float cz = 1.0f - c;
        const float r = std::sqrt(1.0f - cz * cz);
        return {r * std::cos(phi), r * std::sin(phi), -cz};
    }
};

// Three vertices, each with a position, a normal and a third vector.
struct SampleTriangle {
    std::array<Point, 3> positions;
    std::array<Normal, 3> normals;
    std::array<Vector3, 3> thirds;
};

struct TrianglePoint {
    Point position;
    Normal normal;  // not normalised
    Vector3 third;
};

// Barycentric weights w0 = u1, w1 = u2 (1 - u1): not uniform over the area, the points
// crowd towards the first vertex.
struct TriangleSampler {
    RandomNumberGenerator* generator;
    const SampleTriangle* triangle;

    TrianglePoint Sample() const
    {
        const float u1 = generator->NextFloat();
        const float u2 = generator->NextFloat();
        const float w0 = u1;
        const float w1 = u2 * (1.0f - u1);
        const float w2 = 1.0f - w0 - w1;
        const auto blend = [&](const std::array<Vector3, 3>& v) { return w0 * v[0] + w1 * v[1] + w2 * v[2]; };
        return {blend(triangle->positions), blend(triangle->normals), blend(triangle->thirds)};
    }
};

// Directions through an elliptical disc of radii (Ru, Rv) in the (U, V) frame at unit
// distance along the axis, the disc turned by an angle.
struct DiscDirectionSampler {
    RandomNumberGenerator* generator;
    Vector3 axis;
    Vector3 u;
    Vector3 v;
    float radiusU;
    float radiusV;
    float angle;
    float cosAngle;
    float sinAngle;

    DiscDirectionSampler(RandomNumberGenerator& generator, const Vector3& axis, const Vector3& u, const Vector3& v,
                         float radiusU, float radiusV, float angle);
    DiscDirectionSampler(RandomNumberGenerator& generator, const Vector3& axis, const Vector3& u, const Vector3& v,
                         float radius);
    // The frame is made from the axis; U and V are left unnormalised.
    DiscDirectionSampler(RandomNumberGenerator& generator, const Vector3& axis, float radius);
    // The same, drawing from the calling worker's Mersenne generator.
    DiscDirectionSampler(const Vector3& axis, float radius);
};

Vector3 SampleDiscDirection(const DiscDirectionSampler& sampler);

// A sphere given by its centre and a vector whose length is its radius.
struct SampleSphere {
    Point centre;
    Vector3 radiusVector;
};

struct SpherePoint {
    Point position;
    Vector3 direction;
};

// A point on the sphere, cosine-weighted about the radius vector, with its direction
// from the centre.
struct SpherePointSampler {
    RandomNumberGenerator* generator;
    const SampleSphere* sphere;

    SpherePoint Sample() const
    {
        const float radius = Length(sphere->radiusVector);
        const Vector3 direction = SampleCosineDirection(*generator, sphere->radiusVector / radius);
        return {sphere->centre + direction * radius, direction};
    }
};

}  // namespace Orvex
