/*
 * Tests a bound on directions made of an axis and a half-angle: building it, its empty and
 * full-sphere constants, containment with a tolerance, the angle to a query cone and the union of
 * two cones. Comparisons are exact where a value has to come through untouched, and have a
 * tolerance where normalising or trigonometry rounds. The closing random test checks only that a
 * union covers its inputs, which backs up the hand-worked cases before it.
 */
#include "foundation/DirectionCone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace Orvex;

constexpr float kPi = 3.1415927f;

float AngleBetween(const Vector3& p, const Vector3& q)
{
    // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos returns
    // NaN, so it is clamped first.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, Dot(Normalise(p), Normalise(q)))));
}

void ExpectAxisNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST(DirectionCone, ConstructionNormalisesAllButTheZeroAxis)
{
    const DirectionCone cone({0, 3, 4}, 0.2f);
    // The length of (0, 3, 4) is 5, which gives (0, 0.6, 0.8).
    ExpectAxisNear(cone.axis, {0, 0.6f, 0.8f});
    EXPECT_EQ(cone.halfAngle, 0.2f);
    // A zero vector has no direction, and dividing by its length would give NaN, so it has to stay
    // exactly zero.
    EXPECT_EQ(DirectionCone({0, 0, 0}, 0.5f).axis, (Vector3{0, 0, 0}));
    ExpectAxisNear(DirectionCone::FromDirection({0, 0, -7}).axis, {0, 0, -1});
    EXPECT_EQ(DirectionCone::FromDirection({0, 0, -7}).halfAngle, 0.0f);
}

TEST(DirectionCone, SpecialCones)
{
    EXPECT_TRUE(EmptyDirectionCone.IsEmpty());
    EXPECT_FALSE(EmptyDirectionCone.IsWhole());
    EXPECT_TRUE(FullSphereDirectionCone.IsWhole());
    EXPECT_FALSE(FullSphereDirectionCone.IsEmpty());
    EXPECT_EQ(FullSphereDirectionCone.halfAngle, kPi);
    // A single direction is a cone of angle 0, not an empty cone.
    EXPECT_FALSE(DirectionCone::FromDirection({1, 0, 0}).IsEmpty());
}

TEST(DirectionCone, ContainsWithinTheToleranceOfItsAngle)
{
    const DirectionCone cone({0, 0, 1}, 0.5f);
    EXPECT_TRUE(cone.Contains({0, 0, 5}, 0.0f));
    // This direction is tilted 0.49 from the axis, inside 0.5. At 0.6 it is outside until the
    // tolerance raises the limit to 0.61.
    EXPECT_TRUE(cone.Contains({std::sin(0.49f), 0, std::cos(0.49f)}, 0.0f));
    EXPECT_FALSE(cone.Contains({std::sin(0.6f), 0, std::cos(0.6f)}, 0.0f));
    EXPECT_TRUE(cone.Contains({std::sin(0.6f), 0, std::cos(0.6f)}, 0.11f));
}

TEST(DirectionCone, MergedAngle)
{
    const DirectionCone z({0, 0, 1}, 0.0f);
    const DirectionCone x({1, 0, 0}, 0.2f);
    const DirectionCone wide({0, 1, 0}, 0.4f);
    // The order of the arguments matters. An empty first cone gives pi less the other's
    // half-angle, while an empty second cone leaves the first's own 0.4.
    EXPECT_FLOAT_EQ(DirectionCone::MergedAngle(EmptyDirectionCone, DirectionCone({1, 0, 0}, 0.3f)), kPi - 0.3f);
    EXPECT_EQ(DirectionCone::MergedAngle(wide, EmptyDirectionCone), 0.4f);
    EXPECT_EQ(DirectionCone::MergedAngle(FullSphereDirectionCone, x), kPi);
    EXPECT_EQ(DirectionCone::MergedAngle(wide, FullSphereDirectionCone), 0.4f);
    // The axes are pi/2 apart. Taking off x's 0.2 leaves about 1.371, and half of that is about
    // 0.685.
    EXPECT_FLOAT_EQ(DirectionCone::MergedAngle(z, x), (kPi / 2 - 0.2f) / 2);
    // Never below the query cone's own angle.
    EXPECT_EQ(DirectionCone::MergedAngle(wide, DirectionCone({0, 1, 0}, 0.1f)), 0.4f);
    EXPECT_FLOAT_EQ(DirectionCone::AngleTo(z, {0, 1, 1}), kPi / 8);
}

TEST(DirectionCone, UnionOfSpecialAndNestedCones)
{
    const DirectionCone a({0, 0, 1}, 0.3f);
    EXPECT_TRUE(DirectionCone::Union(a, FullSphereDirectionCone).IsWhole());
    EXPECT_TRUE(DirectionCone::Union(FullSphereDirectionCone, EmptyDirectionCone).IsWhole());
    EXPECT_EQ(DirectionCone::Union(EmptyDirectionCone, a).axis, a.axis);
    EXPECT_EQ(DirectionCone::Union(a, EmptyDirectionCone).halfAngle, 0.3f);

    // With a shared axis nothing has to turn, so the axis stays exact and the larger half-angle
    // wins.
    const DirectionCone same = DirectionCone::Union(a, DirectionCone({0, 0, 1}, 0.7f));
    EXPECT_EQ(same.axis, a.axis);
    EXPECT_EQ(same.halfAngle, 0.7f);

    // A cone that already holds the other comes back unchanged.
    const DirectionCone big({1, 0, 0}, 1.5f);
    // This axis is about 0.1 from big's, so the cone reaches out to about 0.3, well inside 1.5.
    const DirectionCone inside({1, 0.1f, 0}, 0.2f);
    const DirectionCone nested = DirectionCone::Union(big, inside);
    EXPECT_EQ(nested.axis, big.axis);
    EXPECT_EQ(nested.halfAngle, 1.5f);
    EXPECT_EQ(DirectionCone::Union(inside, big).halfAngle, 1.5f);

    // Together wider than the sphere.
    EXPECT_TRUE(DirectionCone::Union(DirectionCone({0, 0, 1}, 2.0f), DirectionCone({0, 0, -1}, 1.5f)).IsWhole());
}

TEST(DirectionCone, UnionOfApartCones)
{
    const DirectionCone quarter =
        DirectionCone::Union(DirectionCone({0, 0, 1}, 0.1f), DirectionCone({1, 0, 0}, 0.1f));
    const float s = std::sqrt(0.5f);
    ExpectAxisNear(quarter.axis, {s, 0, s});
    EXPECT_FLOAT_EQ(quarter.halfAngle, (kPi / 2 + 0.2f) / 2);

    // Unequal angles: the axis turns towards the wider cone until both fit exactly.
    const DirectionCone a({0, 0, 1}, 0.1f), b({1, 0, 0}, 0.5f);
    const DirectionCone turned = DirectionCone::Union(a, b);
    // The far edge of each cone has to touch the edge of the union. The half-angle is (pi/2 + 0.6)
    // / 2, about 1.085, which puts the axis about 0.985 from a and 0.585 from b.
    EXPECT_NEAR(AngleBetween(turned.axis, a.axis) + a.halfAngle, turned.halfAngle, 1e-5f);
    EXPECT_NEAR(AngleBetween(turned.axis, b.axis) + b.halfAngle, turned.halfAngle, 1e-5f);

    // Opposite axes: any perpendicular axis serves.
    const DirectionCone opposite =
        DirectionCone::Union(DirectionCone({0, 0, 1}, 0.1f), DirectionCone({0, 0, -1}, 0.1f));
    EXPECT_NEAR(Dot(opposite.axis, {0, 0, 1}), 0.0f, 1e-6f);
    EXPECT_NEAR(Length(opposite.axis), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(opposite.halfAngle, (kPi + 0.2f) / 2);
}

TEST(DirectionCone, UnionOfNearlyEqualAxesKeepsTheWiderCone)
{
    // In single precision the angle between the axes vanishes, so the wider cone covers both.
    const DirectionCone a({0, 0, 1}, 0.1f);
    // The cosine of an angle of 2e-6 differs from 1 by about 2e-12, far below what a float can
    // hold near 1.
    const DirectionCone b({2e-6f, 0, 1}, 0.2f);
    const DirectionCone merged = DirectionCone::Union(a, b);
    EXPECT_EQ(merged.axis, b.axis);
    EXPECT_EQ(merged.halfAngle, 0.2f);
}

TEST(DirectionCone, UnionCoversBothCones)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(0.0f, 1.2f);
    for (int i = 0; i < 2000; ++i) {
        const DirectionCone a({component(random), component(random), component(random)}, angle(random));
        const DirectionCone b({component(random), component(random), component(random)}, angle(random));
        const DirectionCone u = DirectionCone::Union(a, b);
        if (u.IsWhole())
            continue;
        // The direction of a farthest from the merged axis lies at the angle between the axes plus
        // a's half-angle. The slack of 1e-4 allows for acos, which loses precision near 1.
        EXPECT_LE(AngleBetween(u.axis, a.axis) + a.halfAngle, u.halfAngle + 1e-4f) << i;
        EXPECT_LE(AngleBetween(u.axis, b.axis) + b.halfAngle, u.halfAngle + 1e-4f) << i;
    }
}

} // namespace
