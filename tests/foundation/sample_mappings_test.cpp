/*
 * Checks the mappings from random numbers to directions and points, the conversions from
 * directions to map coordinates, the density of an angular table and the Poisson disc table.
 * Seeded Mersenne generators supply many draws, which Measure averages for comparison with exact
 * integrals, while scripted generators feed in chosen numbers to reach edge cases with a known
 * answer. The Poisson tests depend on order: the table draws from the calling worker's generator,
 * so that has to be reseeded before a build.
 */
#include "ScriptedGenerator.h"

#include "foundation/AngularTable.h"
#include "foundation/DirectionMapping.h"
#include "foundation/PoissonDiscTable.h"
#include "foundation/RandomGeneratorMersenne.h"
#include "foundation/SampleMappings.h"
#include "foundation/WorkerGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace Orvex;

// Enough draws for the tolerances below: a share of 0.25 varies by about 0.001 over 200000 draws,
// a fifth of the 0.005 allowed.
constexpr int kDraws = 200000;
constexpr float kPi = 3.14159265f;

// A function of its own because ASSERT macros return without a value, which the lambdas that
// return a direction could not do. A failure leaves just this function, and the draw goes on.
void ExpectUnit(const Vector3& d) { ASSERT_NEAR(Length(d), 1.0f, 1e-5f); }

// The fraction of draws that satisfy a predicate, and the mean of a value over them.
struct Tally {
    double fraction = 0.0;
    double mean = 0.0;
};

// Hands the same direction to predicate and value on each draw. A predicate that holds throughout
// gives exactly 1.0, so tests may compare the fraction for equality.
Tally Measure(const std::function<Vector3()>& draw, const std::function<bool(const Vector3&)>& predicate,
              const std::function<double(const Vector3&)>& value)
{
    Tally tally;
    for (int i = 0; i < kDraws; ++i) {
        const Vector3 d = draw();
        tally.fraction += predicate(d);
        tally.mean += value(d);
    }
    tally.fraction /= kDraws;
    tally.mean /= kDraws;
    return tally;
}

TEST(SphereMappings, UniformSphereCoversEveryDirectionEvenly)
{
    RandomGeneratorMersenne generator(1);
    // Archimedes: every band of z of equal height holds the same share of the sphere.
    const Tally band = Measure(
        [&] {
            const Vector3 d = SampleUniformSphere(generator);
            ExpectUnit(d);
            return d;
        },
        [](const Vector3& d) { return d.z > 0.5f; }, [](const Vector3& d) { return d.x * d.x; });
    // The band above z = 0.5 has 0.5 of the full height of 2, hence 0.25. The squares of x, y and
    // z add up to 1 and are alike on average, hence 1/3.
    EXPECT_NEAR(band.fraction, 0.25, 0.005);
    EXPECT_NEAR(band.mean, 1.0 / 3.0, 0.005);
}

TEST(SphereMappings, HemisphereStaysOnTheNormalsSide)
{
    RandomGeneratorMersenne generator(2);
    const Vector3 n = Normalise({1.0f, -2.0f, 3.0f});
    const Tally tally = Measure(
        [&] {
            const Vector3 d = SampleUniformHemisphere(generator, n);
            ExpectUnit(d);
            return d;
        },
        [&](const Vector3& d) { return Dot(d, n) >= -1e-6f; }, [&](const Vector3& d) { return Dot(d, n); });
    EXPECT_EQ(tally.fraction, 1.0);
    EXPECT_NEAR(tally.mean, 0.5, 0.005);  // uniform in cos θ over [0, 1]
}

TEST(SphereMappings, CosineDirectionsFollowTheCosineLaw)
{
    RandomGeneratorMersenne generator(3);
    const Vector3 n = Normalise({-0.3f, 0.4f, 0.2f});
    // Under cosine weighting P(cos θ <= c) = c², so a quarter lies below cos θ = 0.5.
    const Tally tally = Measure(
        [&] {
            const Vector3 d = SampleCosineDirection(generator, n);
            ExpectUnit(d);
            return d;
        },
        [&](const Vector3& d) { return Dot(d, n) < 0.5f; }, [&](const Vector3& d) { return Dot(d, n); });
    EXPECT_NEAR(tally.fraction, 0.25, 0.005);
    // The density of cos θ is 2c, and the integral of 2c² over [0, 1] is 2/3; uniform directions
    // would give 0.5.
    EXPECT_NEAR(tally.mean, 2.0 / 3.0, 0.005);
}

TEST(SphereMappings, DegenerateSphereSamples)
{
    const Vector3 up{0.0f, 0.0f, 1.0f};
    ScriptedGenerator downwards{1.0f, 0.3f};  // the sphere sample is exactly -n
    // n plus its opposite is the zero vector, which has no direction, so n itself is expected.
    EXPECT_EQ(SampleCosineDirection(downwards, up), up);

    ScriptedGenerator level{0.5f, 0.125f};  // z = 0: in the plane of n
    // The helper takes the number for the angle first and the one for the height second, the
    // reverse of the order in which they are drawn.
    const Vector3 expected = UniformSphereDirection(0.125f, 0.5f);
    EXPECT_EQ(SampleUniformHemisphere(level, up), expected);

    ScriptedGenerator below{0.875f, 0.25f};  // mirrored into n's half
    const Vector3 mirrored = SampleUniformHemisphere(below, up);
    // The height is 1 - 2 * 0.875 = -0.75, below n's plane, so z is flipped to 0.75 while x stays
    // as in the unmirrored direction.
    EXPECT_NEAR(mirrored.z, 0.75f, 1e-6f);
    EXPECT_NEAR(mirrored.x, UniformSphereDirection(0.25f, 0.875f).x, 1e-6f);
}

TEST(ConeSampler, StaysInsideTheCapAroundMinusZ)
{
    ScriptedGenerator anything{0.3f, 0.9f};
    // The second member is the cosine of the cone's half angle. At 1 the cone shrinks to -z, which
    // must come out exactly.
    const ConeSampler closed{&anything, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(closed.Sample(), Vector3(0.0f, 0.0f, -1.0f));

    RandomGeneratorMersenne generator(4);
    const ConeSampler cap{&generator, 0.8f};
    const Tally inside = Measure(
        [&] { return cap.Sample(); }, [](const Vector3& d) { return -d.z >= 0.8f - 1e-6f; },
        [](const Vector3& d) { return -d.z; });
    EXPECT_EQ(inside.fraction, 1.0);
    EXPECT_NEAR(inside.mean, 0.9, 0.002);  // uniform in cos θ over [0.8, 1]

    // A cosine of -1 opens the cone to the whole sphere, so half the directions lie above z = 0.
    const ConeSampler sphere{&generator, -1.0f};
    const Tally whole = Measure(
        [&] { return sphere.Sample(); }, [](const Vector3& d) { return d.z > 0.0f; },
        [](const Vector3& d) { return d.z; });
    EXPECT_NEAR(whole.fraction, 0.5, 0.005);
    EXPECT_NEAR(whole.mean, 0.0, 0.005);
}

TEST(DiscDirections, LandInsideTheTurnedEllipse)
{
    RandomGeneratorMersenne generator(5);
    const float angle = 0.3f;
    // The axis has length 2 and v has length 3, yet the checks below expect radii of 0.4 and 0.1
    // at unit distance, so those lengths must not scale the ellipse.
    const DiscDirectionSampler sampler(generator, {0, 0, 2}, {1, 0, 0}, {0, 3, 0}, 0.4f, 0.1f, angle);
    float largestU = 0.0f;
    float largestV = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const Vector3 d = SampleDiscDirection(sampler);
        ExpectUnit(d);
        ASSERT_GT(d.z, 0.0f);
        // Back onto the plane at unit distance, then undo the turn.
        const float g = d.x / d.z;
        const float e = d.y / d.z;
        // Turns the point back by the angle and divides by the radii, which makes the ellipse a
        // unit circle. The tip of the long half-axis, (0.4 cos, 0.4 sin), becomes a = 1 and b = 0.
        const float a = (std::cos(angle) * g + std::sin(angle) * e) / 0.4f;
        const float b = (-std::sin(angle) * g + std::cos(angle) * e) / 0.1f;
        ASSERT_LE(a * a + b * b, 1.0f + 1e-4f) << i;
        largestU = std::max(largestU, std::fabs(a));
        largestV = std::max(largestV, std::fabs(b));
    }
    // In an evenly filled ellipse about 0.12% of the points lie beyond 0.99 on one axis, some 24
    // of the 20000.
    EXPECT_GT(largestU, 0.99f);  // the whole ellipse is reached
    EXPECT_GT(largestV, 0.99f);
}

TEST(DiscDirections, AFrameMadeFromTheAxisIsPerpendicular)
{
    RandomGeneratorMersenne generator(6);
    const DiscDirectionSampler sampler(generator, {3, -1, 2}, 0.25f);
    EXPECT_NEAR(Dot(sampler.axis, sampler.u), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(sampler.axis, sampler.v), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(sampler.u, sampler.v), 0.0f, 1e-6f);
    // The edge of the disc lies at a tangent of 0.25 times the length of u, and the cosine is 1 /
    // sqrt(1 + tangent²): about 0.970 for a u of length 1.
    const float cosLimit = 1.0f / std::sqrt(1.0f + 0.25f * 0.25f * Dot(sampler.u, sampler.u));
    for (int i = 0; i < 5000; ++i)
        ASSERT_GE(Dot(SampleDiscDirection(sampler), sampler.axis), cosLimit - 1e-5f);
}

TEST(PerpendicularVector, ZeroesTheSmallestComponentAndSwapsTheOthers)
{
    struct Case {
        Vector3 v;
        Vector3 expected;
    };
    // Size without sign decides: (-5, 1, 2) loses its 1, not the -5. In the ties (1, 1, 1) and (0,
    // 0, 1) it is x that goes. One of the swapped values is negated, so the dot product is two
    // equal terms of opposite sign, as in 2 * -3 + 3 * 2, and exactly 0.
    const Case cases[] = {
        {{1, 2, 3}, {0, -3, 2}},  {{3, 1, 2}, {-2, 0, 3}}, {{3, 2, 1}, {-2, 3, 0}},
        {{1, 1, 1}, {0, -1, 1}},  {{-5, 1, 2}, {-2, 0, -5}}, {{0, 0, 1}, {0, -1, 0}},
        {{2, -7, 0.5f}, {7, 2, 0}},
    };
    for (const Case& c : cases) {
        const Vector3 p = PerpendicularVector(c.v);
        EXPECT_EQ(p, c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_EQ(Dot(p, c.v), 0.0f);
    }
}

TEST(TriangleSampler, BlendsAllThreeVertexVectorsWithTheSameWeights)
{
    const SampleTriangle triangle{{Point{0, 0, 0}, Point{4, 0, 0}, Point{0, 8, 0}},
                                  {Normal{0, 0, 1}, Normal{0, 1, 0}, Normal{1, 0, 0}},
                                  {Vector3{1, 1, 1}, Vector3{2, 2, 2}, Vector3{4, 4, 4}}};
    ScriptedGenerator draws{0.25f, 0.5f};  // weights 0.25, 0.375, 0.375
    const TriangleSampler sampler{&draws, &triangle};
    const TrianglePoint p = sampler.Sample();
    // The position is 0.375 * 4 and 0.375 * 8. The weights are binary fractions, so exact equality
    // works. The blended normal is not scaled back to unit length.
    EXPECT_EQ(p.position, Point(1.5f, 3.0f, 0.0f));
    EXPECT_EQ(p.normal, Normal(0.375f, 0.375f, 0.25f));
    EXPECT_EQ(p.third, Vector3(2.5f, 2.5f, 2.5f));
    EXPECT_EQ(draws.Drawn(), 2u);
}

TEST(SpherePointSampler, PointsLieOnTheSphereFacingItsVector)
{
    RandomGeneratorMersenne generator(7);
    // The vector gives both the radius, its length of 2, and the side on which points may lie,
    // here the half with z below the centre.
    const SampleSphere sphere{{1, 2, 3}, {0, 0, -2}};
    const SpherePointSampler sampler{&generator, &sphere};
    for (int i = 0; i < 2000; ++i) {
        const SpherePoint p = sampler.Sample();
        ASSERT_NEAR(Length(p.position - sphere.centre), 2.0f, 1e-5f);
        ASSERT_LE(p.direction.z, 1e-6f);
        ASSERT_NEAR(Length(p.position - sphere.centre - 2.0f * p.direction), 0.0f, 1e-5f);
    }
}

TEST(MapCoordinates, ProjectionsOfKnownDirections)
{
    struct Case {
        int kind;
        Vector3 d;
        float u;
        float v;
    };
    const float s = std::sqrt(0.5f);
    // For kinds 1 and 2, u is 0.5 + atan2(x, -y) / 2π, so (1, 0, 0) gives 0.5 + 0.25 = 0.75, and v
    // runs from 0 at -z to 1 at +z. Kind 3 puts +z in the middle of the map.
    const Case cases[] = {
        // At the poles -y is -0, and atan2(0, -0) = π puts u at 1.
        {1, {0, -1, 0}, 0.5f, 0.5f},   {1, {1, 0, 0}, 0.75f, 0.5f},  {1, {0, 0, 1}, 1.0f, 1.0f},
        {1, {0, 0, -1}, 1.0f, 0.0f},   {2, {0, 0, 1}, 1.0f, 1.0f},   {2, {0, 0, -1}, 1.0f, 0.0f},
        {2, {s, 0, s}, 0.75f, 0.75f},  {2, {-s, 0, -s}, 0.25f, 0.25f}, {2, {0, -1, 0}, 0.5f, 0.5f},
        {3, {0, 0, 1}, 0.5f, 0.5f},    {3, {0, -1, 0}, 0.75f, 0.5f}, {3, {1, 0, 0}, 0.5f, 0.75f},
    };
    for (const Case& c : cases) {
        // The (9, 9, 9) must not come through: these kinds work from the direction and set z to 0.
        const Vector3 uvw = DirectionToMapCoordinates(c.kind, c.d, {9, 9, 9});
        EXPECT_NEAR(uvw.x, c.u, 2e-7f) << "kind " << c.kind << " d " << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(uvw.y, c.v, 2e-7f) << "kind " << c.kind << " d " << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_EQ(uvw.z, 0.0f);
    }
    const Vector3 given{0.1f, 0.2f, 0.3f};
    // Kinds 4 and 5 hand back the given coordinates untouched, while 0 and 6, just outside the
    // range, give zero.
    EXPECT_EQ(DirectionToMapCoordinates(4, {0, 0, 1}, given), given);
    EXPECT_EQ(DirectionToMapCoordinates(5, {0, 0, 1}, given), given);
    EXPECT_EQ(DirectionToMapCoordinates(0, {0, 0, 1}, given), Vector3());
    EXPECT_EQ(DirectionToMapCoordinates(6, {0, 0, 1}, given), Vector3());
}

TEST(MapCoordinates, AngularMapIsContinuousAcrossItsTwoBranches)
{
    // The branches meet where |z| equals the horizontal length, so points just to either side must
    // agree, in the upper and the lower half.
    for (const float z : {1.0f, -1.0f}) {
        const float r = 1.0f;
        const float justAbove = AngularMapV(Vector3(r, 0, z * 1.0001f));
        const float justBelow = AngularMapV(Vector3(r, 0, z * 0.9999f));
        EXPECT_NEAR(justAbove, justBelow, 1e-4f) << z;
    }
}

TEST(SphericalMappings, RoundTripThroughAngles)
{
    const Vector3 d = SphericalToDirection(kPi / 2, 0.0f);
    EXPECT_NEAR(d.x, 1.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);

    const SphericalCoordinates front = DirectionToSpherical({0, -2, 0});
    EXPECT_EQ(front.radius, 2.0f);
    EXPECT_EQ(front.elevation, 0.0f);
    EXPECT_EQ(front.azimuth, 0.0f);
    // Elevation 0 and azimuth 0 land in the middle of the picture, at half its width and height.
    EXPECT_EQ(SphericalToPixel(front, 200, 100), Vector2(100.0f, 50.0f));

    const SphericalCoordinates up = DirectionToSpherical({0, 0, 1});
    EXPECT_NEAR(up.elevation, -kPi / 2, 1e-6f);
    EXPECT_NEAR(SphericalToPixel(up, 200, 100).y, 0.0f, 1e-4f);  // the zenith is the top row
}

TEST(AngularTable, DensityOfCellsThatCoverTheSphereIntegratesToOne)
{
    // Four bands by eight sectors cover the sphere without gaps or overlaps. The added 0.1 keeps
    // the weights clear of zero.
    std::vector<AngularCell> cells;
    RandomGeneratorMersenne weights(8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            cells.push_back({i * kPi / 4, (i + 1) * kPi / 4, j * 2 * kPi / 8, (j + 1) * 2 * kPi / 8,
                             weights.NextFloat() + 0.1f});

    RandomGeneratorMersenne generator(9);
    double sum = 0.0;
    for (int i = 0; i < kDraws; ++i)
        sum += AngularTable::Pdf(cells, SampleUniformSphere(generator));
    // The mean density over uniform directions times the sphere's area, 4π, estimates the integral
    // of the density.
    EXPECT_NEAR(sum / kDraws * 4 * kPi, 1.0, 0.01);
}

TEST(AngularTable, DirectionsNoWeightedCellHoldsHaveNoDensity)
{
    const Vector3 up{0, 0, 1};
    EXPECT_EQ(AngularTable::Pdf({}, up), 0.0f);
    // The weights add up to 0, so dividing by the total would be 0 / 0; a density of 0 is expected
    // instead. The range 0 to 7 is wider than 2π, so the azimuth of the pole does not matter.
    const std::vector<AngularCell> unweighted{{0, 1, 0, 7, 0}, {0, 1, 0, 7, 0}};
    EXPECT_EQ(AngularTable::Pdf(unweighted, up), 0.0f);
    const std::vector<AngularCell> elsewhere{{1, 2, 0, 7, 5}};
    EXPECT_EQ(AngularTable::Pdf(elsewhere, up), 0.0f);
    // Overlapping cells: the last one holding the direction decides.
    const std::vector<AngularCell> overlapping{{0, 1, 0, 7, 3}, {0, 1, 0, 7, 1}};
    // The last cell has 1 of the total weight of 4, spread over a solid angle of about 3.22, which
    // gives about 0.078.
    const float solidAngle = (1.0f - std::cos(1.0f)) * 7.0f;
    EXPECT_FLOAT_EQ(AngularTable::Pdf(overlapping, up), 1.0f / 4.0f / solidAngle);
}

float TorusDistance(const Vector2& a, const Vector2& b)
{
    // The unit square wraps round, so the shorter way counts: 0.05 and 0.95 are 0.1 apart, not
    // 0.9.
    const float dx = std::min(std::fabs(a.x - b.x), 1.0f - std::fabs(a.x - b.x));
    const float dy = std::min(std::fabs(a.y - b.y), 1.0f - std::fabs(a.y - b.y));
    return std::sqrt(dx * dx + dy * dy);
}

TEST(PoissonDiscTable, FillsWithWellSpacedPointsThatTile)
{
    ReseedWorkerGenerators(2024);
    const PoissonDiscTable& table = GetPoissonDiscTable();
    const std::vector<Vector2>& points = table.Points();
    ASSERT_EQ(points.size(), 512u);
    // Larger than any wrapped distance, which is at most sqrt(0.5), about 0.707.
    float closest = 1.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_GE(points[i].x, 0.0f);
        ASSERT_LT(points[i].x, 1.0f);
        ASSERT_GE(points[i].y, 0.0f);
        ASSERT_LT(points[i].y, 1.0f);
        for (std::size_t j = 0; j < i; ++j)
            closest = std::min(closest, TorusDistance(points[i], points[j]));
    }
    // 512 points at random would come within about 0.002 of each other.
    EXPECT_GT(closest, 0.02f);
    // The index wraps at 512: 1027 - 2 * 512 = 3.
    EXPECT_EQ(table.Pair(512), table.Pair(0));
    EXPECT_EQ(table.Pair(1027), table.Pair(3));
}

// The table as drawn with every candidate tested against all nine copies of every placed
// point, from the calling worker's generator seeded with the seed.
std::vector<Vector2> TestingEveryCopy(std::uint32_t seed)
{
    ReseedWorkerGenerators(seed);
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    std::vector<Vector2> points;
    // Offsets of -1, 0 and 1 both ways put the copies around the square, so points near opposite
    // edges count as close. A point exactly at the radius passes, and so does the first one, with
    // nothing to compare against.
    const auto farEnough = [&](float squaredRadius, const Vector2& c) {
        for (const Vector2& p : points)
            for (float ox = -1.0f; ox <= 1.0f; ox += 1.0f)
                for (float oy = -1.0f; oy <= 1.0f; oy += 1.0f) {
                    const float dx = p.x + ox - c.x, dy = p.y + oy - c.y;
                    if (dx * dx + dy * dy < squaredRadius)
                        return false;
                }
        return true;
    };
    // The radius shrinks by 5% once 1000 tries in a row find no place. At 1 there is room for one
    // point, as wrapped points are at most 0.707 apart; a second can fit after seven steps, at
    // about 0.698.
    for (float radius = 1.0f; points.size() < PoissonDiscTable::kPointCount; radius *= 0.95f) {
        for (bool placed = true; placed && points.size() < PoissonDiscTable::kPointCount;) {
            placed = false;
            for (int tries = 0; tries < 1000 && !placed; ++tries) {
                // y is drawn before x; swapping them would give other points from the same seed.
                const float y = generator.Uniform(1.0f);
                const float x = generator.Uniform(1.0f);
                // A coordinate of 1 is refused to keep points inside the square, yet it uses up a
                // try and two draws like any other candidate.
                if (x < 1.0f && y < 1.0f && farEnough(radius * radius, {x, y})) {
                    points.push_back({x, y});
                    placed = true;
                }
            }
        }
    }
    return points;
}

TEST(PoissonDiscTable, PlacesTheSamePointsAsTestingEveryCopy)
{
    for (const std::uint32_t seed : {2024u, 5u, 77u}) {
        const std::vector<Vector2> reference = TestingEveryCopy(seed);
        // Taken before the reseeding below, as it is the number that follows the reference's last
        // draw.
        const std::uint32_t referenceNext = GetWorkerMersenne().NextUInt();
        ReseedWorkerGenerators(seed);
        PoissonDiscTable table;
        table.Build();
        ASSERT_EQ(table.Points().size(), reference.size()) << seed;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            // Compares the bits, so a difference in the last place already fails.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(table.Points()[i].x), std::bit_cast<std::uint32_t>(reference[i].x))
                << seed << " point " << i;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(table.Points()[i].y), std::bit_cast<std::uint32_t>(reference[i].y))
                << seed << " point " << i;
        }
        // The same draws: the stream goes on where it would have.
        EXPECT_EQ(GetWorkerMersenne().NextUInt(), referenceNext) << seed;
    }
}

TEST(PoissonDiscTable, AFillThatCannotPlaceMoreStopsShortOfFull)
{
    ReseedWorkerGenerators(5);
    PoissonDiscTable table;
    // Fill at one fixed radius returns true even when it ends short of full. Discs of diameter 0.3
    // cover about 0.071 each, so at most 12 fit in the wrapped unit square.
    EXPECT_TRUE(table.Fill(0.3f));
    const std::vector<Vector2>& points = table.Points();
    ASSERT_GT(points.size(), 1u);
    ASSERT_LT(points.size(), 20u);
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(TorusDistance(points[i], points[j]), 0.3f);
    EXPECT_TRUE(PoissonDiscTable().IsFarEnough(1.0f, {0.5f, 0.5f}));  // an empty table takes anything
}

}  // namespace
