/*
 * Evaluates a real spherical harmonic as a normalisation factor times a Legendre part in theta and
 * a sine or cosine in phi; the flags of SHBasis choose which of the last two are multiplied in.
 */
#include "foundation/SphericalHarmonics.h"

#include <boost/math/special_functions/factorials.hpp>
#include <boost/math/special_functions/legendre.hpp>

#include <cmath>
#include <cstdlib>

namespace Orvex {

float SHNormalisation(int l, int m)
{
    const unsigned am = static_cast<unsigned>(std::abs(m));
    const unsigned ul = static_cast<unsigned>(l);
    // Needs |m| <= l: the subtraction is unsigned and would wrap to a huge factorial argument.
    const float ratio = boost::math::factorial<float>(ul - am) / boost::math::factorial<float>(ul + am);
    // The constant is 1 / (4 pi): l = 1, m = 0 gives sqrt(3 / (4 pi)), about 0.489.
    const float n = std::sqrt(static_cast<float>(2 * l + 1) * 0.07957747f * ratio);
    return m != 0 ? n * std::sqrt(2.0f) : n;
}

float SHLegendre(int l, int m, float theta)
{
    // boost's P carries the Condon-Shortley phase; the factor (-1)^m takes it out again.
    const float p = boost::math::legendre_p(l, std::abs(m), std::cos(theta));
    return (m % 2 == 0) ? p : -p;
}

float SHAzimuth(int m, float phi)
{
    if (m < 0)
        return std::sin(static_cast<float>(-m) * phi);
    if (m > 0)
        return std::cos(static_cast<float>(m) * phi);
    return 1.0f;
}

float SHBasis(int l, int m, float theta, float phi, int flags)
{
    float value = SHNormalisation(l, m);
    if (flags & SHWithLegendre)
        value *= SHLegendre(l, m, theta);
    if (flags & SHWithAzimuth)
        value *= SHAzimuth(m, phi);
    return value;
}

} // namespace Orvex
