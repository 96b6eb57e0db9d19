/*
 * Checks the vector helpers one at a time against values worked out by hand. The tests share no
 * fixture or state, so they can run in any order. Results that floats hold exactly are compared
 * exactly; the rest get a tolerance of 1e-6.
 */
#include "foundation/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Orvex;

TEST(Vector3, CrossFollowsTheRightHandRule)
{
    EXPECT_EQ(Cross({1, 0, 0}, {0, 1, 0}), (Vector3{0, 0, 1}));
    EXPECT_EQ(Cross({0, 0, 1}, {1, 0, 0}), (Vector3{0, 1, 0}));
}

TEST(Reflect, MirrorsAboutTheNormal)
{
    EXPECT_EQ(Reflect({1, -1, 0}, {0, 1, 0}), (Vector3{1, 1, 0}));
}

TEST(Refract, BendsTowardsTheNormalIntoADenserMedium)
{
    // Makes d a unit vector arriving at 45 degrees, so sin i = s = 0.7071 and, for eta 1/1.5, sin
    // t must be 0.4714.
    const float s = std::sqrt(0.5f);
    const Vector3 d{s, -s, 0};
    const Vector3 n{0, 1, 0};
    // eta 1 goes straight through.
    const Vector3 straight = Refract(d, n, 1.0f);
    EXPECT_NEAR(straight.x, d.x, 1e-6f);
    EXPECT_NEAR(straight.y, d.y, 1e-6f);

    const float eta = 1.0f / 1.5f;
    const Vector3 t = Refract(d, n, eta);
    EXPECT_NEAR(Length(t), 1.0f, 1e-6f);
    // Snell: sin t = eta sin i.
    EXPECT_NEAR(t.x, eta * s, 1e-6f);
    // Still heading down: the ray crosses the surface instead of being mirrored.
    EXPECT_LT(t.y, 0.0f);
}

TEST(UniformSphereDirection, MapsTheUnitSquareOntoTheSphere)
{
    const Vector3 top = UniformSphereDirection(0.0f, 0.0f);
    EXPECT_EQ(top, (Vector3{0, 0, 1}));
    // A quarter turn about z, halfway from pole to pole, gives +y.
    const Vector3 equator = UniformSphereDirection(0.25f, 0.5f);
    EXPECT_NEAR(equator.x, 0.0f, 1e-6f);
    EXPECT_NEAR(equator.y, 1.0f, 1e-6f);
    EXPECT_EQ(equator.z, 0.0f);
    // Steps of 0.125 are exact in binary, so b really reaches 1, the lower pole.
    for (float a = 0.0f; a < 1.0f; a += 0.125f)
        for (float b = 0.0f; b <= 1.0f; b += 0.125f)
            EXPECT_NEAR(Length(UniformSphereDirection(a, b)), 1.0f, 1e-6f);
}

TEST(LargestComponent, PrefersEarlierComponentsOnTies)
{
    struct Case {
        Vector3 p;
        float expected;
    };
    // -0 and +0 compare equal, so the sign of the answer shows which one was picked.
    const Case cases[] = {
        {{3, 1, 2}, 3},
        {{1, 3, 2}, 3},
        {{1, 2, 3}, 3},
        {{-0.0f, 0.0f, 0.0f}, -0.0f},
        {{-1.0f, 0.0f, -0.0f}, 0.0f},
    };
    for (const auto& c : cases) {
        const float v = LargestComponent(c.p);
        EXPECT_EQ(v, c.expected);
        // EXPECT_EQ alone would accept -0 for +0.
        EXPECT_EQ(std::signbit(v), std::signbit(c.expected));
    }
}

TEST(IsZero, CountsNaNAsZero)
{
    const float nan = std::nanf("");
    EXPECT_TRUE(IsZero(Vector3{0, -0.0f, 0}));
    EXPECT_TRUE(IsZero(Vector3{nan, 0, nan}));
    // The square of 1e-30 underflows to 0 in a float, so a test on the squared length would fail
    // here.
    EXPECT_FALSE(IsZero(Vector3{0, 0, 1e-30f}));
    EXPECT_TRUE(IsZero(Vector2{nan, -0.0f}));
    EXPECT_FALSE(IsZero(Vector2{-1e-30f, 0}));
}

TEST(VectorShortcuts, ClampNegativeAndAbs)
{
    EXPECT_EQ(ClampNegativeToZero({-1, 2, -0.5f}), (Vector3{0, 2, 0}));
    const Vector2 a = Abs({-1.5f, -0.0f});
    EXPECT_EQ(a, (Vector2{1.5f, 0.0f}));
    EXPECT_FALSE(std::signbit(a.y));
}

} // namespace
