/*
 * Evaluates the reconstruction filters. The box, triangle, Gaussian and Mitchell weights first
 * reject offsets outside the footprint; the last three then multiply one factor per axis.
 */
#include "framebuffer/Filter.h"

#include <cmath>

namespace Orvex {

namespace {

float PositivePart(float g)
{
    return g > 0.0f ? g : 0.0f;
}

} // namespace

float BoxFilter::Weight(float dx, float dy) const
{
    return InSupport(dx, dy) ? 1.0f : 0.0f;
}

float TriangleFilter::Weight(float dx, float dy) const
{
    if (!InSupport(dx, dy))
        return 0.0f;
    return (GetHalfWidthX() - std::fabs(dx)) * (GetHalfWidthY() - std::fabs(dy));
}

GaussianFilter::GaussianFilter(float widthX_, float widthY_)
    : Filter(widthX_, widthY_), alphaX(10.0f / (widthX_ * widthX_)), alphaY(10.0f / (widthY_ * widthY_))
{
    // The width cancels out: the exponent is -10 / 4 = -2.5, so the edge value is about 0.082 for
    // any usable width.
    edgeX = std::exp(alphaX * -0.25f * widthX_ * widthX_);
    edgeY = std::exp(alphaY * -0.25f * widthY_ * widthY_);
}

float GaussianFilter::Weight(float dx, float dy) const
{
    if (!InSupport(dx, dy))
        return 0.0f;
    const float gx = std::exp(-(dx * alphaX * dx)) - edgeX;
    const float gy = std::exp(-(dy * alphaY * dy)) - edgeY;
    // Clamped per axis, since rounding at the edge could leave a factor just below 0, and two such
    // factors would multiply to a positive weight.
    return PositivePart(gx) * PositivePart(gy);
}

MitchellFilter::MitchellFilter(float widthX_, float widthY_, float b_, float c_)
    : Filter(widthX_, widthY_), b(b_), c(c_), inverseWidthX(1.0f / widthX_), inverseWidthY(1.0f / widthY_)
{
}

float MitchellFilter::Weight(float dx, float dy) const
{
    if (!InSupport(dx, dy))
        return 0.0f;
    return MitchellKernel(*this, dx * inverseWidthX) * MitchellKernel(*this, dy * inverseWidthY);
}

float MitchellKernel(const MitchellFilter& filter, float x)
{
    constexpr float kSixth = 0.16666667f;
    const float b = filter.GetB();
    const float c = filter.GetC();
    const float t = std::fabs(2.0f * x);
    const float t2 = t * t;
    const float t3 = t2 * t;
    // Offsets within the footprint give |x| up to 0.5, so t up to 1 and the inner piece below.
    // Both pieces equal b / 6 at t = 1, so rounding across the joint is harmless.
    if (t > 1.0f)
        return ((-b - 6.0f * c) * t3 + (6.0f * b + 30.0f * c) * t2 + (-12.0f * b - 48.0f * c) * t +
                (8.0f * b + 24.0f * c)) *
               kSixth;
    return ((12.0f - 9.0f * b - 6.0f * c) * t3 + (-18.0f + 12.0f * b + 6.0f * c) * t2 + (6.0f - 2.0f * b)) * kSixth;
}

} // namespace Orvex
