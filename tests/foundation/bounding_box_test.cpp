/*
 * Pins down the arithmetic of BoundingBox, starting from the inverted empty box that lets a box
 * grow without a special first step. Further tests cover union, intersection, distance,
 * containment and measurements, then transformation by a 12-float matrix. Most expected corners
 * are small whole numbers, so ExpectBox can compare them exactly.
 */
#include "foundation/BoundingBox.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

using namespace Orvex;

// Three triples give the images of the x, y and z axes, and the last triple is the translation.
constexpr std::array<float, 12> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

void ExpectBox(const BoundingBox& box, const Point& min, const Point& max)
{
    EXPECT_EQ(box.min, min);
    EXPECT_EQ(box.max, max);
}

// The bit patterns are FLT_MAX for the minimum and -FLT_MAX for the maximum. The first point added
// therefore replaces both corners, since any finite coordinate lies between them.
TEST(BoundingBox, EmptyBoxHoldsTheLargestFloats)
{
    const BoundingBox empty = BoundingBox::Empty();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(empty.min.x), 0x7f7fffffu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(empty.max.z), 0xff7fffffu);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(BoundingBox().Equals(empty));
    // A box around a single point has no volume but is not empty: its minimum does not exceed its
    // maximum.
    EXPECT_FALSE(BoundingBox::FromPoints({1, 1, 1}, {1, 1, 1}).IsEmpty());
}

TEST(BoundingBox, GrowsFromTheEmptyBox)
{
    BoundingBox box;
    box.ExtendByPoint({1, -2, 3});
    ExpectBox(box, {1, -2, 3}, {1, -2, 3});
    box.ExtendByPoint({-1, 5, 0});
    ExpectBox(box, {-1, -2, 0}, {1, 5, 3});

    BoundingBox other;
    other.Extend(box);
    EXPECT_TRUE(other.Equals(box));
    // Extending by the empty box changes nothing.
    box.Extend(BoundingBox::Empty());
    ExpectBox(box, {-1, -2, 0}, {1, 5, 3});
}

// Comparisons with NaN are false, so which operand survives depends on how each one is written.
// Reordering the operands in ExtendByPoint could change this result.
TEST(BoundingBox, NaNReplacesOnlyTheMinimum)
{
    BoundingBox box = BoundingBox::FromPoints({0, 0, 0}, {1, 1, 1});
    box.ExtendByPoint({std::nanf(""), 0.5f, 0.5f});
    EXPECT_TRUE(std::isnan(box.min.x));
    EXPECT_EQ(box.max.x, 1.0f);
}

TEST(BoundingBox, UnionAndIntersection)
{
    const BoundingBox a = BoundingBox::FromPoints({0, 0, 0}, {2, 2, 2});
    const BoundingBox b = BoundingBox::FromPoints({1, 1, 1}, {3, 3, 3});
    ExpectBox(BoundingBox::Union(a, b), {0, 0, 0}, {3, 3, 3});
    ExpectBox(BoundingBox::UnionWithPoint(a, {-1, 4, 1}), {-1, 0, 0}, {2, 4, 2});
    ExpectBox(BoundingBox::Intersection(a, b), {1, 1, 1}, {2, 2, 2});

    const BoundingBox apart = BoundingBox::FromPoints({5, 0, 0}, {6, 1, 1});
    // On x the larger minimum is 5 and the smaller maximum 2, so the result is inverted there
    // while y keeps the valid range 0 to 1. One inverted axis is enough for IsEmpty.
    const BoundingBox gap = BoundingBox::Intersection(a, apart);
    EXPECT_GT(gap.min.x, gap.max.x);
    EXPECT_LE(gap.min.y, gap.max.y);
    EXPECT_TRUE(gap.IsEmpty());
}

TEST(BoundingBox, FromPointsAndNormalisedOrderEachAxis)
{
    ExpectBox(BoundingBox::FromPoints({3, -1, 2}, {1, 4, 2}), {1, -1, 2}, {3, 4, 2});
    const BoundingBox reversed({3, 3, 3}, {1, 1, 1});
    ExpectBox(reversed.Normalised(), {1, 1, 1}, {3, 3, 3});
}

TEST(BoundingBox, DistanceIsZeroInsideAndOnTheSurface)
{
    // Only axes on which the point lies outside add to the distance: (-3, -4, 1) is 3 off on x, 4
    // off on y and 0 on z, which gives 5.
    const BoundingBox box = BoundingBox::FromPoints({0, 0, 0}, {2, 2, 2});
    struct Case {
        Point p;
        float distance;
    };
    const Case cases[] = {
        {{1, 1, 1}, 0.0f}, {{2, 1, 1}, 0.0f}, {{0, 0, 0}, 0.0f},
        {{5, 1, 1}, 3.0f}, {{-3, -4, 1}, 5.0f}, {{3, 3, 3}, std::sqrt(3.0f)},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(box.Distance(c.p), c.distance) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_TRUE(box.ContainsStrictly({1, 1, 1}));
    // A point on a face has distance 0 but is not strictly inside.
    EXPECT_FALSE(box.ContainsStrictly({2, 1, 1}));
    // Strict containment tests the normalised box.
    EXPECT_TRUE(BoundingBox({2, 2, 2}, {0, 0, 0}).ContainsStrictly({1, 1, 1}));
}

TEST(BoundingBox, DiagonalTowardsGrowsOnlyAlongSeparatedAxes)
{
    const BoundingBox a = BoundingBox::FromPoints({0, 0, 0}, {1, 1, 1});
    // The boxes overlap on all three axes, so nothing stretches and the plain diagonal is left.
    EXPECT_FLOAT_EQ(a.DiagonalTowards(BoundingBox::FromPoints({0.5f, 0.5f, 0.5f}, {3, 3, 3})), a.DiagonalLength());
    // b above a on x: a stretches to b's minimum x.
    EXPECT_FLOAT_EQ(a.DiagonalTowards(BoundingBox::FromPoints({4, 0, 0}, {5, 1, 1})), std::sqrt(16.0f + 1 + 1));
    // b below a on y: a stretches to b's maximum y.
    EXPECT_FLOAT_EQ(a.DiagonalTowards(BoundingBox::FromPoints({0, -5, 0}, {1, -2, 1})), std::sqrt(1.0f + 9 + 1));
}

TEST(BoundingBox, ExtentDiagonalAndSphere)
{
    const BoundingBox box = BoundingBox::FromPoints({-1, 0, 2}, {1, 4, 6});
    EXPECT_EQ(box.Extent(), (Point{2, 4, 4}));
    // The extents 2, 4 and 4 give sqrt(4 + 16 + 16) = 6, and the sphere's radius is half of that
    // around the midpoint of the corners.
    EXPECT_FLOAT_EQ(box.DiagonalLength(), 6.0f);
    const BoundingBox::Sphere s = box.BoundingSphere();
    EXPECT_EQ(s.centre, (Point{0, 2, 4}));
    EXPECT_FLOAT_EQ(s.radius, 3.0f);
}

TEST(BoundingBox, TransformBoundsTheMappedCorners)
{
    // Quarter turn about z (x -> y, y -> -x), then a shift.
    const std::array<float, 12> m{0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    const BoundingBox box = BoundingBox::FromPoints({1, 2, 3}, {2, 4, 5});
    // A point maps to (10 - y, 20 + x, 30 + z). With y from 2 to 4, x runs from 6 to 8; the sign
    // change swaps which corner supplies the minimum, so mapping only min and max in place would
    // invert the box.
    ExpectBox(box.Transform(m), {6, 21, 33}, {8, 22, 35});

    BoundingBox inPlace = box;
    inPlace.TransformInPlace(m);
    EXPECT_TRUE(inPlace.Equals(box.Transform(m)));
    EXPECT_TRUE(box.Transform(kIdentity).Equals(box));
}

TEST(BoundingBox, TransformLeavesTheEmptyBoxEmpty)
{
    const std::array<float, 12> shift{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5};
    // The result must equal the empty box exactly, so that a transformed empty box can still be
    // extended like a new one.
    EXPECT_TRUE(BoundingBox::Empty().Transform(shift).Equals(BoundingBox::Empty()));
    BoundingBox empty;
    empty.TransformInPlace(shift);
    EXPECT_TRUE(empty.Equals(BoundingBox::Empty()));

    // TransformCorners does not test: the corners of the empty box span all of space.
    BoundingBox corners;
    corners.TransformCorners(shift);
    EXPECT_FALSE(corners.Equals(BoundingBox::Empty()));
}

} // namespace
