/*
 * Writes small generated images to a folder, makes TextureMap2D nodes from messages that name
 * them, and compares the results with values worked out by hand. The first tests read a node's
 * byte levels through a TextureSampler. Later ones go through the node's own colour, coordinate,
 * intensity and gradient calls, or use PlacementWindow and TextureOutput directly. The last test
 * sends changed messages to a live node and checks which change bits come back.
 */
#include "maps/ConstantMap.h"
#include "maps/TextureMap2D.h"
#include "maps/TextureSampler.h"
#include "MapTestSupport.h"
#include "TextureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Orvex;
using testing_support::AtUV;
using testing_support::CountingHolder;
using testing_support::Rgba8;
using testing_support::TextureFolder;

namespace {

// Tiling is on in both directions, so coordinates outside 0 to 1 wrap unless a test sets tileU or
// tileV to 0. The outside colour has four different channels, which tells the fallback from black
// and from swapped channels.
Interface::Maps::Texture2D Message(const std::wstring& path)
{
    Interface::Maps::Texture2D m;
    m.fileName = path;
    m.mapCommon.transformAboutOrigin = 1;
    m.mapCommon.tileU = m.mapCommon.tileV = 1;
    m.outsideColour = {0.1f, 0.2f, 0.3f, 0.4f};
    return m;
}

void ExpectColour(const Colour& actual, const Colour& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// Texel (x, y) of a 3 x 3 image has red 20 x (x + 3y).
Rgba8 Numbered(unsigned x, unsigned y) { return {static_cast<std::uint8_t>(20 * (x + 3 * y)), 0, 0, 255}; }

} // namespace

TEST(TextureSampling, TexelSpaceAndFilters)
{
    const TextureFolder folder;
    const auto map = MakeNode<TextureMap2D>(Message(folder.WritePng("n.png", 3, 3, Numbered)));
    const TextureSampler<Colour8> s(*map->GetByteLevels(), GetGlobalColourCorrection(), *map);
    // With 3 texels across, 0.5 x 3 - 0.5 = 1, so whole texel coordinates lie on texel centres.
    // The centre texel (1, 1) holds 20 x (1 + 3) = 80, which bilinear filtering returns unblended.
    EXPECT_EQ(s.ToTexelSpace(0.5f, 0.5f, 0), Vector2(1, 1));
    EXPECT_FLOAT_EQ(s.SampleBilinear(0.5f, 0.5f, 0).r, 80 / 255.0f);
    // u = 1 wraps to column 0, v = 1 to the bottom row.
    EXPECT_FLOAT_EQ(s.SampleNearest(1.0f, 0.0f).r, 120 / 255.0f);
    // v runs upwards while image rows run downwards: v = 0 reads row 2, whose first texel holds 20
    // x 6 = 120, and v = 1 wraps round to the same row.
    EXPECT_FLOAT_EQ(s.SampleNearest(0.0f, 1.0f).r, 120 / 255.0f);
    // A uniform sample of the centre: bicubic gives the centre too.
    EXPECT_NEAR(s.SampleBicubic(0.5f, 0.5f, 0).r, 80 / 255.0f, 1e-6f);
    // Level sizes round up when halved: 3, 2, 1 makes three levels, where rounding down would go
    // straight from 3 to 1.
    EXPECT_EQ(s.LevelCount(), 3);
    EXPECT_EQ(s.LevelWidth(1), 2);
    const Colour sum = s.SampleTrilinear(0.5f, 0.5f, 1.0f);
    EXPECT_EQ(sum, s.SampleBilinear(0.5f, 0.5f, 1)); // a whole level uses one level
}

TEST(TextureSampling, MipLevelsAndWeights)
{
    // A footprint of 1/256 spans 4 texels of the 1024 side and 2 of the 512 side; the expected
    // level 1 is log2 of the smaller count. At 1/1024 neither side spans more than one texel, so
    // the level is 0. A footprint of 4.0 spans at least 2048 texels, and log2 of that, 11, is cut
    // to the limit of 10.
    EXPECT_FLOAT_EQ(MipLevelForFootprint(1024, 512, 1.0f / 256, 10), 1.0f);
    EXPECT_EQ(MipLevelForFootprint(1024, 512, 1.0f / 1024, 10), 0.0f);
    EXPECT_EQ(MipLevelForFootprint(1024, 512, 4.0f, 10), 10.0f);
    EXPECT_EQ(MipLevelForFootprint(1024, 512, std::numeric_limits<float>::quiet_NaN(), 10), 0.0f);
    EXPECT_EQ(CatmullRomWeights(0.0f), (std::array<float, 4>{0, 1, 0, 0}));
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f, -3.0f}) {
        const auto w = CatmullRomWeights(t);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f) << t;
    }
}

TEST(TextureSampling, AnisotropicSamplesAlongTheMajorAxis)
{
    const TextureFolder folder;
    // Left half black, right half white; 64 wide so that one level is enough to see.
    const auto map = MakeNode<TextureMap2D>(Message(folder.WritePng("h.png", 64, 4, [](unsigned x, unsigned) {
        const std::uint8_t v = x < 32 ? 0 : 255;
        return Rgba8{v, v, v, 255};
    })));
    const TextureSampler<Colour8> s(*map->GetByteLevels(), GetGlobalColourCorrection(), *map);
    // Ratio 1: one sample at the centre minus half the footprint on the v axis.
    EXPECT_EQ(s.SampleAnisotropic(0.25f, 0.5f, 0.01f, 0.01f), s.SampleBicubic(0.25f, 0.5f - 0.005f, 0));
    // A long footprint across the edge averages both halves.
    const Colour across = s.SampleAnisotropic(0.5f, 0.5f, 0.5f, 0.0f);
    // The footprint reaches from about u = 0.25 to 0.75, so the mean is near 0.5. Samples from one
    // side alone would give 0 or 1 and miss these bounds.
    EXPECT_GT(across.r, 0.3f);
    EXPECT_LT(across.r, 0.7f);

    // Without repetition, samples past the edge add nothing.
    Interface::Maps::Texture2D clamped = Message(folder.WriteUniformPng("w.png", 8, 8, {255, 255, 255, 255}));
    clamped.mapCommon.tileU = clamped.mapCommon.tileV = 0;
    const auto edge = MakeNode<TextureMap2D>(clamped);
    const TextureSampler<Colour8> e(*edge->GetByteLevels(), GetGlobalColourCorrection(), *edge);
    // The footprint runs from about 0.75 to 1.15, so roughly three eighths of it misses the image.
    // The missing part still counts in the average, which pulls alpha well below 1.
    EXPECT_LT(e.SampleAnisotropic(0.95f, 0.5f, 0.4f, 0.001f).a, 0.9f);
    EXPECT_NEAR(e.SampleAnisotropic(0.5f, 0.5f, 0.4f, 0.001f).a, 1.0f, 1e-5f);
    // Mirroring: every sample mirrors its own copy of the centre, so inside the unit nothing moves.
    Interface::Maps::Texture2D mirrored = Message(folder.WritePng("m.png", 64, 4, [](unsigned x, unsigned) {
        const std::uint8_t v = x < 32 ? 0 : 255;
        return Rgba8{v, v, v, 255};
    }));
    mirrored.mapCommon.mirrorU = mirrored.mapCommon.mirrorV = 1;
    const auto mirror = MakeNode<TextureMap2D>(mirrored);
    const TextureSampler<Colour8> m(*mirror->GetByteLevels(), GetGlobalColourCorrection(), *mirror);
    EXPECT_EQ(m.SampleAnisotropic(0.2f, 0.3f, 0.001f, 0.01f), s.SampleAnisotropic(0.2f, 0.3f, 0.001f, 0.01f));
}

TEST(TextureSampling, GradientOfAUniformTextureIsFlat)
{
    const TextureFolder folder;
    const auto map = MakeNode<TextureMap2D>(Message(folder.WriteUniformPng("u.png", 16, 16, {90, 90, 90, 255})));
    for (float scale : {0.0f, 1.0f, 50.0f}) {
        const Vector3 g = map->GetGradient(AtUV(0.3f, 0.6f, 0.01f, 0.02f), scale);
        EXPECT_NEAR(g.x, 0.0f, 1e-6f);
        EXPECT_NEAR(g.y, 0.0f, 1e-6f);
        EXPECT_NEAR(g.z, 1.0f, 1e-6f);
    }
    // A ramp along u leans the normal against the slope.
    const auto ramp = MakeNode<TextureMap2D>(Message(folder.WritePng("r.png", 16, 16, [](unsigned x, unsigned) {
        const auto v = static_cast<std::uint8_t>(x * 16);
        return Rgba8{v, v, v, 255};
    })));
    EXPECT_LT(ramp->GetGradient(AtUV(0.4f, 0.5f), 10.0f).x, 0.0f);
    // Rejected coordinates: straight up.
    Interface::Maps::Texture2D outside = Message(folder.Path("u.png"));
    outside.mapCommon.tileU = 0;
    EXPECT_EQ(MakeNode<TextureMap2D>(outside)->GetGradient(AtUV(2.0f, 0.5f), 10.0f), Vector3(0, 0, 1));
}

TEST(TextureMap, ScreenFitKeepsTheTextureAspect)
{
    const TextureFolder folder;
    Interface::Maps::Texture2D wide = Message(folder.WriteUniformPng("wide.png", 64, 32, {1, 1, 1, 255}));
    wide.mapCommon.environmentMapping = 5;
    testing_support::FixedContext screen;
    screen.environment = true;
    screen.texture = {0.5f, 1.0f, 0, 0.1f, 0.1f, 0, true};
    const MapCoordinates w = MakeNode<TextureMap2D>(wide)->GetCoordinates(screen);
    // The image is twice as wide as high, and 8/9 is 16/9 divided by 2: u is scaled by 8/9 about
    // the middle, with the offset (1 - 8/9) / 2 = 0.0555556. So u = 0.5 stays put, the footprint
    // shrinks by 8/9 and v is left alone.
    EXPECT_NEAR(w.u, 0.8888889f * 0.5f + 0.0555556f, 1e-6f);
    EXPECT_NEAR(w.footprintU, 0.08888889f, 1e-6f);
    EXPECT_EQ(w.v, 1.0f);
    EXPECT_FALSE(w.degenerate);
    Interface::Maps::Texture2D square = Message(folder.WriteUniformPng("square.png", 32, 32, {1, 1, 1, 255}));
    square.mapCommon.environmentMapping = 5;
    const MapCoordinates s = MakeNode<TextureMap2D>(square)->GetCoordinates(screen);
    // A square image is fitted along v instead: the scale is 9/16 = 0.5625 and the offset (1 -
    // 0.5625) / 2 = 0.21875, so v = 1 lands on 0.78125.
    EXPECT_NEAR(s.v, 0.5625f + 0.21875f, 1e-6f);
    EXPECT_EQ(s.u, 0.5f);
}

TEST(TextureMap, CropAndPlaceWindows)
{
    PlacementWindow crop{true, 0, 0.25f, 0.0f, 0.5f, 1.0f, false, 0};
    MapCoordinates c{0.0f, 0.5f, 0, 0.2f, 0.2f, 0, false};
    EXPECT_TRUE(crop.Apply(c));
    EXPECT_EQ(c.u, 0.25f);
    EXPECT_FLOAT_EQ(c.footprintU, 0.1f);
    MapCoordinates right{1.0f, 0.5f, 0, 0, 0, 0, false};
    crop.Apply(right);
    EXPECT_EQ(right.u, 0.75f);

    // Mode 1 is the inverse of the mode 0 crop above: the window holds the whole image, and u
    // becomes (u - 0.25) / 0.5. Points outside are refused, and so is 0.75, because the upper edge
    // is exclusive. The footprint is divided by 0.5 as well and doubles.
    const PlacementWindow place{true, 1, 0.25f, 0.0f, 0.5f, 1.0f, false, 0};
    for (float u : {0.1f, 0.75f}) {
        MapCoordinates outside{u, 0.5f, 0, 0, 0, 0, false};
        EXPECT_FALSE(place.Apply(outside)) << u;
    }
    MapCoordinates inside{0.5f, 0.5f, 0, 0.1f, 0.1f, 0, false};
    EXPECT_TRUE(place.Apply(inside));
    EXPECT_EQ(inside.u, 0.5f);
    EXPECT_FLOAT_EQ(inside.footprintU, 0.2f);
}

TEST(TextureMap, SourcesAndOutputStage)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("t.png", 1, 1, {204, 102, 51, 153}); // (0.8, 0.4, 0.2, 0.6)
    struct Case {
        std::int32_t colourSource, alphaSource;
        bool premultiplied;
        Colour expected;
    };
    // Colour source 0 takes the image's colour, 1 its alpha in all three channels and 2 black;
    // alpha source 0 takes the image's alpha, 1 the mean of the colour, and 2 gives 1. With
    // premultiplied false the image colour is scaled by alpha, 0.8 x 0.6 = 0.48, while a colour
    // taken from alpha stays 0.6 rather than 0.36.
    for (const Case c : {Case{0, 2, false, {0.8f, 0.4f, 0.2f, 1}}, Case{0, 0, false, {0.48f, 0.24f, 0.12f, 0.6f}},
                         Case{0, 0, true, {0.8f, 0.4f, 0.2f, 0.6f}}, Case{1, 0, false, {0.6f, 0.6f, 0.6f, 0.6f}},
                         Case{2, 1, false, {0, 0, 0, (0.4f + 0.8f + 0.2f) * 0.33333334f}}}) {
        Interface::Maps::Texture2D m = Message(image);
        m.rgbSource = c.colourSource;
        m.alphaSource = c.alphaSource;
        m.noPremultiply = c.premultiplied;
        m.filtering = 2;
        ExpectColour(MakeNode<TextureMap2D>(m)->GetColour(AtUV(0.5f, 0.5f)), c.expected);
    }
    TextureOutput out;
    // Level comes first, then offset, then amount: (0.2 x 2 + 0.1) x 0.5 = 0.25. The amount scales
    // alpha too.
    out.rgbLevel = 2;
    out.rgbOffset = 0.1f;
    out.outputAmount = 0.5f;
    ExpectColour(out.Apply({0.2f, 0.2f, 0.2f, 1}), {0.25f, 0.25f, 0.25f, 0.5f});
    TextureOutput inverted;
    // Inversion acts on the colour but not on alpha, which is clamped from 2 to 1. Inverting 1.5
    // gives -0.5, which clamps to 0, and NaN also ends at 0.
    inverted.invert = inverted.clamp = true;
    ExpectColour(inverted.Apply({1.5f, 0.25f, std::numeric_limits<float>::quiet_NaN(), 2.0f}), {0, 0.75f, 0, 1});
    TextureOutput fromIntensity;
    fromIntensity.alphaFromIntensity = true;
    ExpectColour(fromIntensity.Apply({0.3f, 0.6f, 0.9f, 1}), {0.3f, 0.6f, 0.9f, 0.6f});

    Interface::Maps::Texture2D m = Message(image);
    m.monoSource = 1;
    EXPECT_FLOAT_EQ(MakeNode<TextureMap2D>(m)->GetIntensity({0.3f, 0.6f, 0.9f, 0.5f}), 0.5f);
    m.monoSource = 0;
    EXPECT_FLOAT_EQ(MakeNode<TextureMap2D>(m)->GetIntensity({0.3f, 0.6f, 0.9f, 0.5f}), 0.6f);
}

TEST(TextureMap, FilterModesFallbackAndMissingImages)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("f.png", 8, 8, {255, 0, 0, 255});
    Interface::Maps::Texture2D m = Message(image);
    // Filter mode 3 gives black when there is a footprint. Alpha source 2 sets alpha to 1, which
    // tells this black from the transparent black of an inactive map.
    m.filtering = 3;
    m.alphaSource = 2;
    m.mapCommon.blur = 1; // keeps the footprint
    const auto unknown = MakeNode<TextureMap2D>(m);
    ExpectColour(unknown->GetColour(AtUV(0.5f, 0.5f, 0.1f, 0.1f)), {0, 0, 0, 1});
    ExpectColour(unknown->GetColour(AtUV(0.5f, 0.5f)), {1, 0, 0, 1}); // zero footprint: bicubic
    // Rejected coordinates give the fallback colour, also for a non-finite u.
    Interface::Maps::Texture2D single = Message(image);
    single.mapCommon.tileU = 0;
    const auto once = MakeNode<TextureMap2D>(single);
    ExpectColour(once->GetColour(AtUV(1.5f, 0.5f)), {0.1f, 0.2f, 0.3f, 0.4f});
    // Tiling is on in this map, so lying outside the image cannot be what rejects u; infinity has
    // no position to wrap to.
    ExpectColour(MakeNode<TextureMap2D>(Message(image))->GetColour(AtUV(std::numeric_limits<float>::infinity(), 0.5f)),
                 {0.1f, 0.2f, 0.3f, 0.4f});
    // Hidden where the channel is mirrored.
    Interface::Maps::Texture2D hide = Message(image);
    hide.mapCommon.channelCheck = 1;
    testing_support::FixedContext mirrored = AtUV(0.5f, 0.5f);
    mirrored.mirrored = true;
    EXPECT_EQ(MakeNode<TextureMap2D>(hide)->GetColour(mirrored), Colour(0, 0, 0, 0));

    const auto missing = MakeNode<TextureMap2D>(Message(folder.Path("nothing.png")));
    EXPECT_FALSE(missing->IsActive());
    EXPECT_EQ(missing->GetColour(AtUV(0.5f, 0.5f)), Colour(0, 0, 0, 0));
    EXPECT_EQ(missing->GetWidth(), 1);
}

TEST(TextureMap, ResentMessagesTakeOverWhatChanged)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("x.png", 4, 4, {0, 255, 0, 255});
    SceneNodeRef<ColourMap2D> map(MakeNode<TextureMap2D>(Message(image)));
    CountingHolder holder;
    holder.SetMap(0, {map.Get(), 1.0f});
    holder.changes.clear();
    // The live map is compared with a temporary node built from the new message; equal content
    // returns no change bits and tells the holder nothing.
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<TextureMap2D>(Message(image))), SceneChangeInvalidation{});
    EXPECT_TRUE(holder.changes.empty());

    // A newer image: the new levels are taken over and the holders report.
    folder.WriteUniformPng("x.png", 4, 4, {0, 0, 255, 255});
    // Path and image size are unchanged, and two writes can fall within one step of the file
    // clock, so the file's time is moved on explicitly.
    folder.Touch(image, 5);
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<TextureMap2D>(Message(image))), SceneChangeInvalidation::SceneChanged);
    ExpectColour(map->GetColour(AtUV(0.5f, 0.5f)), {0, 0, 1, 1});

    // The fallback colour follows the message.
    Interface::Maps::Texture2D fallback = Message(image);
    fallback.outsideColour = {1, 1, 1, 1};
    fallback.mapCommon.tileU = 0;
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<TextureMap2D>(fallback)), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(map->GetColour(AtUV(2.0f, 0.5f)), Colour(1, 1, 1, 1));
}
