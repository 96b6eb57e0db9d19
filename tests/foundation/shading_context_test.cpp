/*
 * Tests how shading contexts answer texture coordinate queries. The environment context derives
 * coordinates and footprints from a direction and its two neighbours, or from an image position,
 * depending on the kind asked for. The simple context returns one stored coordinate, and both give
 * default answers to questions about a surface.
 */
#include "foundation/ShadingContext.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace Orvex;

namespace {

constexpr float kTwoPi = 6.2831853f;

// The direction whose latitude-longitude u is the given value, on the horizon or lifted.
Vector3 AtAzimuth(float u, float z = 0.0f)
{
    // u = 0.5 gives angle 0 and the direction (0, -1, 0), the straight-ahead case below.
    const float a = (u - 0.5f) * kTwoPi;
    // Shrinks the horizontal part so that the vector keeps unit length when z lifts it.
    const float r = std::sqrt(1.0f - z * z);
    return {r * std::sin(a), -r * std::cos(a), z};
}

TEST(EnvironmentShadingContext, CoordinatesAndFootprints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int kind;
        Vector3 direction, x, y;
        std::optional<Vector2> imagePosition;
        float u, v, footprintU, footprintV;
        bool degenerate;
    };
    // In the seam case u goes from 0.99 to 0.01, which counts as 0.02 across the wrap and not as
    // 0.98. Its y neighbour is lifted by asin(0.05), about 0.05 radians, and dividing by pi gives
    // the 0.0159 in v. Kinds 4 and 5 take their footprints from the two pixel sizes passed to the
    // constructor, whatever the directions are.
    const Case cases[] = {
        {"straight ahead", 1, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, std::nullopt, 0.5f, 0.5f, 0, 0, true},
        {"across the seam the short way", 1, AtAzimuth(0.99f), AtAzimuth(0.01f), AtAzimuth(0.99f, 0.05f),
         std::nullopt, 0.99f, 0.5f, 0.02f, 0.0159218f, false},
        {"polar about +z", 3, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, std::nullopt, 0.5f, 0.5f, 0, 0, true},
        {"image position", 4, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, Vector2{0.25f, 0.75f}, 0.25f, 0.75f,
         1.0f / 720.0f, 1.0f / 405.0f, false},
        {"image position absent", 5, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, std::nullopt, 0, 0, 1.0f / 720.0f,
         1.0f / 405.0f, false},
        {"unknown kind", 9, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, Vector2{0.25f, 0.75f}, 0, 0, 0, 0, true},
        {"NaN direction", 1, {nan, nan, nan}, {0, -1, 0}, {0, -1, 0}, std::nullopt, nan, nan, nan, nan, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvironmentShadingContext context(c.direction, c.x, c.y, c.imagePosition, 1.0f / 720.0f,
                                                1.0f / 405.0f);
        const TextureCoordinate t = context.GetTextureCoordinate(c.kind);
        // NaN needs its own branch because EXPECT_NEAR fails when either side is NaN.
        const auto expectNear = [](float actual, float expected) {
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(actual));
            else
                EXPECT_NEAR(actual, expected, 1e-5f);
        };
        expectNear(t.u, c.u);
        expectNear(t.v, c.v);
        EXPECT_EQ(t.w, 0.0f);
        expectNear(t.footprintU, c.footprintU);
        expectNear(t.footprintV, c.footprintV);
        EXPECT_EQ(t.footprintW, 0.0f);
        EXPECT_EQ(t.degenerate, c.degenerate);
    }
}

TEST(ShadingContexts, SurfaceQueriesOfTheNonSurfaceContexts)
{
    TextureCoordinate stored;
    stored.u = 0.3f;
    stored.v = 0.6f;
    stored.w = 1.0f;
    stored.footprintU = 0.01f;
    const SimpleShadingContext simple(stored);
    const EnvironmentShadingContext environment({0, 0, 1}, {0, 0, 1}, {0, 0, 1}, std::nullopt, 0.1f, 0.1f);

    // The channel number makes no difference to a stored coordinate.
    for (const int channel : {0, 1, 7})
        EXPECT_EQ(simple.GetTextureCoordinate(channel), stored);
    EXPECT_FALSE(simple.IsEnvironment());
    EXPECT_TRUE(environment.IsEnvironment());
    // The casts give both list entries the same pointer type, which the loop's initializer list
    // needs.
    for (const ShadingContext* context : {static_cast<const ShadingContext*>(&simple),
                                          static_cast<const ShadingContext*>(&environment)}) {
        EXPECT_EQ(context->GetPositionCoordinate(), TextureCoordinate{});
        EXPECT_EQ(context->GetProjectedTextureCoordinate(1), TextureCoordinate{});
        EXPECT_FALSE(context->IsMirrored(1));
        EXPECT_EQ(context->GetObjectPosition(), Point{});
        EXPECT_EQ(context->GetWorldPosition(), Point{});
    }
}

} // namespace
