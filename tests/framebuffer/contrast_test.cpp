#include "SamplingSettings.h"
#include "TreeSamples.h"

#include "foundation/ColourSpaces.h"
#include "framebuffer/AverageSampleColour.h"
#include "framebuffer/ContrastFilter.h"
#include "framebuffer/FrameBufferSample.h"
#include "framebuffer/PixelSample.h"
#include "framebuffer/PixelToneMapping.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Orvex;

void ExpectNear(const Colour& actual, const Colour& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-6f);
    EXPECT_NEAR(actual.g, expected.g, 1e-6f);
    EXPECT_NEAR(actual.b, expected.b, 1e-6f);
    EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

void ExpectNear(const Vector4& actual, const Vector4& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Pixels whose samples carry colours set directly, on a grid the size of the region.
class PixelColours {
public:
    PixelColours(std::uint64_t width, std::uint64_t height) : pixels(width, height) {}

    PixelSample& Add(std::uint64_t x, std::uint64_t y, const Colour& colour)
    {
        pixels.At(x, y).AddSample(StoredSample{Vector2(0.5f, 0.5f), colour, false});
        return pixels.At(x, y);
    }
    // A sample whose ray left the scene.
    PixelSample& AddBackground(std::uint64_t x, std::uint64_t y, const Colour& colour)
    {
        auto sample = std::make_unique<BeautyFrameBufferSample>(Vector2(0.5f, 0.5f), allocator);
        test::GrowTree(*sample, colour, true);
        sample->Collapse();
        pixels.At(x, y).AddSample(sample->Stored());
        return pixels.At(x, y);
    }

    // Every pixel with samples its own centre; the others without a known centre.
    VoronoiGrid Voronoi() const
    {
        VoronoiGrid grid(pixels.GetWidth(), pixels.GetHeight());
        for (std::uint64_t y = 0; y < pixels.GetHeight(); ++y)
            for (std::uint64_t x = 0; x < pixels.GetWidth(); ++x)
                if (!pixels.At(x, y).samples.empty())
                    grid.At(x, y) = {reinterpret_cast<std::uint64_t>(&pixels.At(x, y)), 0};
        return grid;
    }

    std::shared_ptr<SampleAllocator> allocator = std::make_shared<SampleAllocator>(Heap::Create());
    Grid<PixelSample> pixels;
};

const Colour kGrey(0.5f, 0.5f, 0.5f, 1.0f);

TEST(AverageSampleColourTest, EmptyPixelAndClampForms)
{
    const test::ScopedRenderSettings settings;
    settings.internals->whiteBalance = Colour(0.5f, 1.0f, 1.0f, 1.0f);
    PixelColours colours(2, 1);
    EXPECT_EQ(AverageSampleColour(colours.pixels.At(0, 0), 0, false), Colour(0, 0, 0, 0));

    colours.Add(0, 0, Colour(2.0f, 0.0f, 0.5f, 1.0f));
    const PixelSample& pixel = colours.Add(0, 0, Colour(0.0f, 1.0f, 0.5f, 1.0f));
    // Clamped, each sample first goes to [0, 1]; both forms white-balance and clamp the mean.
    ExpectNear(AverageSampleColour(pixel, 0, false), Colour(0.25f, 0.5f, 0.5f, 1.0f));
    ExpectNear(AverageSampleColour(pixel, 0, true), Colour(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST(AverageSampleColourTest, TransparentForegroundTakesTheBackground)
{
    const test::ScopedRenderSettings settings;
    Background& background = GetGlobalScene().GetBackground();
    background.colour = Colour(0.4f, 0.8f, 0.0f, 1.0f);
    PixelColours colours(1, 1);
    const PixelSample& pixel = colours.Add(0, 0, Colour(0.2f, 0.0f, 0.0f, 0.25f));
    const Colour average = AverageSampleColour(pixel, 0, false);
    background.Reset();
    ExpectNear(average, Colour(0.2f + 0.75f * 0.4f, 0.75f * 0.8f, 0.0f, 0.25f));
}

// Halves r, g and b.
class HalvingToneMapper final : public ToneMapper {
public:
    Colour Map(const Colour& c) const override { return {c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a}; }
    int GetType() const override { return 1; }
};

std::shared_ptr<const ToneMapper> Halving()
{
    static const auto mapper = std::make_shared<const HalvingToneMapper>();
    return mapper;
}

TEST(AverageSampleColourTest, BackgroundSkipsToneMappingUnlessExposureAffectsIt)
{
    const test::ScopedRenderSettings settings;
    SetPixelToneMapperSource(&Halving);
    PixelColours colours(2, 1);
    const PixelSample& background = colours.AddBackground(0, 0, kGrey);
    const PixelSample& foreground = colours.Add(1, 0, kGrey);
    settings.internals->exposure.affectsBackground = 0;
    EXPECT_EQ(AverageSampleColour(background, 0, false), kGrey);
    EXPECT_EQ(AverageSampleColour(foreground, 0, false), Colour(0.25f, 0.25f, 0.25f, 1.0f));
    settings.internals->exposure.affectsBackground = 1;
    EXPECT_EQ(AverageSampleColour(background, 0, false), Colour(0.25f, 0.25f, 0.25f, 1.0f));
    EXPECT_EQ(AverageSampleColour(background, 2, false), kGrey); // only the two elements are mapped
    SetPixelToneMapperSource(nullptr);
}

// Saturation scales the HSV saturation: a grey, which has none, comes back as the full round
// trip gives it, bit for bit, whatever the scale; so do the colours that must make the trip.
TEST(AverageSampleColourTest, SaturationLeavesGreysAsTheRoundTripDoes)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float signalling = std::numeric_limits<float>::signaling_NaN();
    const Colour colours[] = {{0.5f, 0.5f, 0.5f, 0.25f}, {0.0f, 0.0f, 0.0f, 1.0f}, {-0.0f, -0.0f, -0.0f, 1.0f},
                              {0.0f, -0.0f, 0.0f, 1.0f}, {tiny, tiny, tiny, 1.0f}, {inf, inf, inf, 1.0f},
                              {-2.0f, -2.0f, -2.0f, 1.0f}, {nan, nan, nan, 1.0f},
                              {signalling, signalling, signalling, 1.0f}, {0.5f, 0.5f, 0.75f, 1.0f}};
    for (const float saturation : {0.0f, 0.5f, -1.0f, -3.0f, 1e30f, inf, -inf, nan})
        for (const Colour& c : colours) {
            HSV hsv = RGBToHSV(c);
            hsv.s = hsv.s * (saturation + 1.0f);
            Colour expected = HSVToRGB(hsv);
            expected.a = c.a;
            Colour got = c;
            ApplySaturation(got, saturation);
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << c.r << " " << c.g << " " << c.b << " at saturation " << saturation;
        }
}

TEST(ContrastFilterTest, WindowSides)
{
    Grid<float> density(3, 1);
    density.At(0, 0) = 0.0f;
    density.At(1, 0) = 4.0f;
    density.At(2, 0) = 1.5f;
    const WeberContrastFilterSW filter(density);
    EXPECT_EQ(filter.WindowSide(0, 0), 5u);
    EXPECT_EQ(filter.WindowSide(1, 0), 3u);
    EXPECT_EQ(filter.WindowSide(2, 0), 4u);
}

TEST(ContrastFilterTest, WeberContrastAgainstTheWindowMean)
{
    const test::ScopedRenderSettings settings;
    Grid<float> density(5, 5);
    density.Fill(4.0f); // 3 x 3 windows
    PixelColours colours(5, 5);
    // Around (2, 2): the pixel 0.5 grey, its eight neighbours 0.21875, so the mean is 0.25; the
    // outer ring is bright but lies outside the window.
    for (std::uint64_t y = 0; y < 5; ++y) {
        for (std::uint64_t x = 0; x < 5; ++x) {
            const bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            const float v = x == 2 && y == 2 ? 0.5f : (inner ? 0.21875f : 1.0f);
            colours.Add(x, y, Colour(v, v, v, 1.0f));
        }
    }
    const VoronoiGrid voronoi = colours.Voronoi();
    const WeberContrastFilterSW filter(density);
    ExpectNear(filter.PixelContrast(voronoi, 2, 2, nullptr), Vector4(1.0f, 1.0f, 1.0f, 0.0f));

    Grid<Vector4> contrast(5, 5);
    MakeWeberContrastFilter(density)->Apply(voronoi, contrast);
    ExpectNear(contrast.At(2, 2), Vector4(1.0f, 1.0f, 1.0f, 0.0f));
    // The corner's window holds (0, 0), (1, 0), (0, 1) and (1, 1) only.
    const float cornerMean = (3.0f + 0.21875f) / 4.0f;
    const float corner = (1.0f - cornerMean) / cornerMean;
    ExpectNear(contrast.At(0, 0), Vector4(corner, corner, corner, 0.0f));
}

TEST(ContrastFilterTest, EdgeCases)
{
    const test::ScopedRenderSettings settings;
    Grid<float> density(6, 1);
    const WeberContrastFilterSW filter(density);
    PixelColours colours(6, 1);
    colours.Add(0, 0, Colour(0.0f, 0.0f, 0.0f, 1.0f));
    colours.Add(1, 0, Colour(2e-7f, 0.0f, 0.0f, 1.0f));
    colours.Add(4, 0, Colour(0.0f, 0.0f, 0.0f, 0.0f));
    colours.Add(5, 0, Colour(0.0f, 0.0f, 0.0f, 0.0f));
    const VoronoiGrid voronoi = colours.Voronoi();

    EXPECT_EQ(filter.PixelContrast(voronoi, 3, 0, nullptr), Vector4()); // no sampled pixel known
    // A 5-wide window at (0, 0) holds pixels 0 and 1: mean red 1e-7, divided by the 1e-5 floor.
    // (The contrast step moves 2e-7 by up to half a float step at 0.5.)
    ExpectNear(filter.PixelContrast(voronoi, 0, 0, nullptr), Vector4(0.01f, 0.0f, 0.0f, 0.0f), 1e-3f);
    // Everything in the window averages to (0, 0, 0, 0): nothing is divided by the floor.
    EXPECT_EQ(filter.PixelContrast(voronoi, 5, 0, nullptr), Vector4());
}

} // namespace
