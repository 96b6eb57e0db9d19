/*
 * Pins the point hash to fixed 64-bit values and to its rules for zeros and NaN, then checks the
 * finite-vector test, the collinearity test and coordinate printing. The tests are independent and
 * share just the two constants below. Table rows are run in a loop, with the failing value or name
 * streamed into the message.
 */
#include "geometry/CoordText.h"
#include "geometry/PointHash.h"
#include "geometry/VectorChecks.h"

#include "interface/commands/FieldBlocks.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

using namespace Orvex;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

TEST(HashPoint, KnownValues)
{
    // The first four rows share one hash: -0 compares equal to 0, so both must hash alike, and a
    // NaN is hashed as 0.
    const struct {
        Point p;
        std::uint64_t hash;
    } cases[] = {
        {{0, 0, 0}, 0xA16FB581EEEull},
        {{-0.0f, 0, 0}, 0xA16FB581EEEull},
        {{0, -0.0f, -0.0f}, 0xA16FB581EEEull},
        {{kNaN, 0, 0}, 0xA16FB581EEEull},
        {{1, 2, 3}, 0xE1EDD001EEEull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashPoint(c.p), c.hash) << c.p;
}

TEST(HashPoint, NaNComponentHashesAsZero)
{
    EXPECT_EQ(HashPoint(Point(1, kNaN, 3)), HashPoint(Point(1, 0, 3)));
    EXPECT_NE(HashPoint(Point(1, 2, 3)), HashPoint(Point(1, 0, 3)));
    EXPECT_NE(HashPoint(Point(1, 2, 3)), HashPoint(Point(3, 2, 1)));
}

TEST(HashPoint, EveryThreeFloatTypeHashesAlike)
{
    const Interface::Point3 wire{1, 2, 3};
    EXPECT_EQ(HashPoint(wire), 0xE1EDD001EEEull);
    EXPECT_EQ(HashVec3(Vector3(1, 2, 3)), 0xE1EDD001EEEull);
    EXPECT_EQ(HashVec3(wire), HashPoint(Point(1, 2, 3)));
}

TEST(HashPoint, SequenceOrderMatters)
{
    const Point a{1, 2, 3}, b{4, 5, 6};
    EXPECT_NE(HashPointRange(std::vector<Point>{a, b}), HashPointRange(std::vector<Point>{b, a}));
    // An empty range gives 0, which differs from the hash of the zero point above.
    EXPECT_EQ(HashPointRange(std::vector<Point>{}), 0u);
}

TEST(IsFiniteVector, RejectsInfinityAndNaN)
{
    // The largest finite floats must pass, so the check cannot square the components in float,
    // which would overflow to infinity.
    const struct {
        Vector3 v;
        bool finite;
    } cases[] = {
        {{1, kInfinity, 0}, false},
        {{kNaN, 0, 0}, false},
        {{0, 0, -kInfinity}, false},
        {{-FLT_MAX, 0, FLT_MAX}, true},
        {{FLT_MIN / 4, -0.0f, 1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFiniteVector(c.v), c.finite) << c.v;
}

TEST(IsNearlyCollinear, TrueForTrianglesWithoutArea)
{
    // The cross products of the edges are 1e-12 and 1e-10 long in the two small rows, so the
    // cutoff lies between them. A NaN corner counts as collinear.
    const struct {
        const char* name;
        Point a, b, c;
        bool collinear;
    } cases[] = {
        {"equal points", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, true},
        {"on one line", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, true},
        {"unit right triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"edges of 1e-6", {0, 0, 0}, {1e-6f, 0, 0}, {0, 1e-6f, 0}, true},
        {"edges of 1e-5", {0, 0, 0}, {1e-5f, 0, 0}, {0, 1e-5f, 0}, false},
        {"NaN corner", {0, 0, 0}, {1, 0, 0}, {kNaN, 1, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNearlyCollinear(c.a, c.b, c.c), c.collinear) << c.name;
}

TEST(CoordText, UsesTheStreamFormatting)
{
    std::ostringstream out;
    out << Coord(1, 2.5f, -3);
    // The precision stays set on the stream, so the second Coord is shortened, 1/3 to 0.33.
    out.precision(2);
    out << " " << Coord(1.0f / 3.0f, 0, 0);
    EXPECT_EQ(out.str(), "Coord(1, 2.5, -3) Coord(0.33, 0, 0)");
}

} // namespace
