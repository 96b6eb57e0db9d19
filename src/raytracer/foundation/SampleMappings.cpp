/*
 * Builds a frame around an axis and draws directions through an elliptical disc placed at unit
 * distance along it. The constructors fix the frame, radii and rotation once; SampleDiscDirection
 * then reads them for each draw and advances the generator, which the sampler points to but does
 * not own.
 */
#include "foundation/SampleMappings.h"

#include "foundation/WorkerGenerators.h"

namespace Orvex {

Vector3 PerpendicularVector(const Vector3& v)
{
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    // Ties for the smallest magnitude go to x here. (1, 2, 3) gives (0, -3, 2), whose dot product
    // with the input is -6 + 6 = 0.
    if (!(ax > ay) && !(ax > az))
        return {0.0f, -v.z, v.y};
    // Past the first test x is not the smallest, so either comparison proves z is: (2, 3, 1) gives
    // (-3, 2, 0). What remains has y smallest.
    if (ax < ay || ay > az)
        return {-v.y, v.x, 0.0f};
    return {-v.z, 0.0f, v.x};
}

DiscDirectionSampler::DiscDirectionSampler(RandomNumberGenerator& generator_, const Vector3& axis_, const Vector3& u_,
                                           const Vector3& v_, float radiusU_, float radiusV_, float angle_)
    : generator(&generator_),
      axis(Normalise(axis_)),
      u(Normalise(u_)),
      v(Normalise(v_)),
      radiusU(radiusU_),
      radiusV(radiusV_),
      angle(angle_),
      cosAngle(std::cos(angle_)),
      sinAngle(std::sin(angle_))
{
}

DiscDirectionSampler::DiscDirectionSampler(RandomNumberGenerator& generator_, const Vector3& axis_, const Vector3& u_,
                                           const Vector3& v_, float radius)
    : DiscDirectionSampler(generator_, axis_, u_, v_, radius, radius, 0.0f)
{
}

// The initialiser of u reads the normalised axis, which works because axis is declared before u in
// the struct.
DiscDirectionSampler::DiscDirectionSampler(RandomNumberGenerator& generator_, const Vector3& axis_, float radius)
    : generator(&generator_),
      axis(Normalise(axis_)),
      u(PerpendicularVector(axis)),
      radiusU(radius),
      radiusV(radius),
      angle(0.0f),
      cosAngle(1.0f),
      sinAngle(0.0f)
{
    // v is axis × u, computed in double and then rounded. It has the length of u, which drops
    // below 1 when the axis has no zero component: about 0.816 for an axis along (1, 1, 1),
    // shrinking the disc by that factor.
    const double ax = axis.x, ay = axis.y, az = axis.z;
    const double ux = u.x, uy = u.y, uz = u.z;
    v = {static_cast<float>(ay * uz - az * uy), static_cast<float>(az * ux - ax * uz),
         static_cast<float>(ax * uy - ay * ux)};
}

DiscDirectionSampler::DiscDirectionSampler(const Vector3& axis_, float radius)
    : DiscDirectionSampler(GetWorkerMersenne(), axis_, radius)
{
}

Vector3 SampleDiscDirection(const DiscDirectionSampler& s)
{
    float a;
    float b;
    // Rejection keeps points inside the unit circle: (0.8, 0.8) gives 1.28 and is redrawn. The
    // number of draws per direction thus varies, always in pairs with a first.
    do {
        a = s.generator->Uniform(2.0f) - 1.0f;
        b = s.generator->Uniform(2.0f) - 1.0f;
    } while (a * a + b * b > 1.0f);
    // The radii scale the point before the rotation, so the ellipse turns as a whole. With a = 1,
    // b = 0, radiusU = 2 and a quarter turn, g is 0 and e is 2.
    const float g = s.cosAngle * a * s.radiusU - s.sinAngle * b * s.radiusV;
    const float e = s.sinAngle * a * s.radiusU + s.cosAngle * b * s.radiusV;
    return Normalise(s.axis + g * s.u + e * s.v);
}

}  // namespace Orvex
