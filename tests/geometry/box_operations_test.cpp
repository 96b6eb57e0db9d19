/*
 * Checks the box queries, the plane split and the direction helpers against small cases worked out
 * by hand. Most comparisons are exact, because the inputs give results that float holds or rounds
 * predictably. The cases lean on the edges: ties, inverted boxes, zero vectors, and lengths whose
 * squares leave the range of float.
 */
#include "geometry/BoxOperations.h"
#include "geometry/PlaneEquation.h"
#include "foundation/SampleMappings.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace Orvex;

namespace {

TEST(BoxQueries, ValidAndFlat)
{
    // Equal min and max still count as valid, and flatness presupposes validity: the inverted box
    // is neither.
    const struct {
        const char* name;
        BoundingBox box;
        bool valid;
        bool flat;
    } cases[] = {
        {"empty", BoundingBox::Empty(), false, false},
        {"one point", BoundingBox::FromPoints({1, 2, 3}, {1, 2, 3}), true, true},
        {"thin on z", {{0, 0, 0}, {1, 1, 0}}, true, true},
        {"solid", {{0, 0, 0}, {1, 2, 3}}, true, false},
        {"inside out on y", {{0, 1, 0}, {1, 0, 1}}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValid(c.box), c.valid) << c.name;
        EXPECT_EQ(IsFlat(c.box), c.flat) << c.name;
    }
}

TEST(BoxQueries, MeasuresOfABox)
{
    // The volume is 2 * 3 * 4 = 24 and the area 2 * (6 + 8 + 12) = 52.
    const BoundingBox box{{1, 2, 3}, {3, 5, 7}}; // extents 2, 3, 4
    EXPECT_EQ(Volume(box), 24.0f);
    EXPECT_EQ(SurfaceArea(box), 52.0f);
    EXPECT_EQ(SurfaceArea(BoundingBox{{0, 0, 0}, {3, 1, 1}}), 14.0f);
}

TEST(BoxQueries, LongestAxisTiesGoLow)
{
    EXPECT_EQ(LongestAxis({{0, 0, 0}, {1, 1, 1}}), 0);
    EXPECT_EQ(LongestAxis({{0, 0, 0}, {1, 2, 2}}), 1);
    EXPECT_EQ(LongestAxis({{0, 0, 0}, {1, 2, 3}}), 2);
    // Absolute extents: an inside-out axis can be the longest.
    EXPECT_EQ(LongestAxis({{0, 5, 0}, {1, 0, 1}}), 1);
    // Magnitudes are compared here too: -3 ties with 3 and the lower index wins.
    EXPECT_EQ(LargestComponentIndex({-3, 2, 3}), 0);
    EXPECT_EQ(LargestComponentIndex({1, -4, 3}), 1);
}

TEST(BoxQueries, SplitDoesNotClamp)
{
    const BoundingBox box{{0, 0, 0}, {4, 4, 4}};
    const BoxPair inside = Split(box, 1, 1.0f);
    EXPECT_TRUE(inside.lower.Equals({{0, 0, 0}, {4, 1, 4}}));
    EXPECT_TRUE(inside.upper.Equals({{0, 1, 0}, {4, 4, 4}}));
    // The plane lies beyond the box, so the upper part would run from z = 6 down to 4 and is
    // invalid.
    const BoxPair outside = Split(box, 2, 6.0f);
    EXPECT_TRUE(IsValid(outside.lower));
    EXPECT_FALSE(IsValid(outside.upper));
}

TEST(PerpendicularVector, ZeroesTheSmallestComponent)
{
    // The smallest magnitude counts, not the smallest value: in the last case 2 is zeroed, not -5.
    // Ties zero the lower axis. The other two components swap places and the first of them changes
    // sign, as (3, 1, 2) gives (-2, 0, 3).
    const struct {
        Vector3 in;
        Vector3 out;
    } cases[] = {
        {{1, 1, 1}, {0, -1, 1}},
        {{0, 0, 1}, {0, -1, 0}},
        {{3, 1, 2}, {-2, 0, 3}},
        {{1, 2, 0}, {-2, 1, 0}},
        {{-5, 2, 9}, {-9, 0, -5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PerpendicularVector(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
        // The two products are equal apart from their sign, so the sum is exactly zero.
        EXPECT_EQ(Dot(PerpendicularVector(c.in), c.in), 0.0f);
    }
}

TEST(UnitDirection, ZeroStaysZeroAndAnythingElseIsNormalised)
{
    EXPECT_EQ(MakeUnitDirection({0, 0, 0}), Vector4(0, 0, 0, 0));
    EXPECT_EQ(MakeUnitDirection({0, 3, -4}), Vector4(0, 0.6f, -0.8f, 0));
    // So small that its square underflows in float.
    EXPECT_EQ(MakeUnitDirection({0, 0, 1e-30f}), Vector4(0, 0, 1, 0));
    // The square of this one overflows in float.
    EXPECT_EQ(MakeUnitDirection({FLT_MAX, 0, 0}), Vector4(1, 0, 0, 0));

    const PlaneEquation zero = MakePlaneEquation({0, 0, 0}, 2.5f);
    EXPECT_EQ(zero.normal, Normal(0, 0, 0));
    EXPECT_EQ(zero.offset, 2.5f);
    // The normal is scaled to unit length but the offset is kept as given.
    const PlaneEquation tiny = MakePlaneEquation({-1e-38f, 0, 0}, -1.0f);
    EXPECT_EQ(tiny.normal, Normal(-1, 0, 0));
    EXPECT_EQ(tiny.offset, -1.0f);
}

TEST(PointDirectionBound, PointBoxAndUnitDirection)
{
    const BoundsWithDirection bound = PointDirectionBound({1, 2, 3}, {0, 0, -2});
    EXPECT_TRUE(bound.box.Equals({{1, 2, 3}, {1, 2, 3}}));
    EXPECT_TRUE(IsValid(bound.box));
    EXPECT_EQ(bound.direction, Vector4(0, 0, -1, 0));
}

} // namespace
