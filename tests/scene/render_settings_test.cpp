/*
 * Checks the render settings record directly: its defaults, the values it stores, the limits it
 * applies and the change bits its setters return. Later tests cover what is worked out on request,
 * such as the bucket grid, the padded region and the display exposure. Each fixture test has its
 * own record and a pipeline double that shows what exposure messages do to the tone mapper. The
 * tests of the change flags and the display exposure also use process-wide state and clear it
 * again at their end.
 */
#include "ApplyDoubles.h"
#include "interface/LogCapture.h"

#include "foundation/Blackbody.h"
#include "scene/ChangeFlags.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/RenderSettings.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Orvex;
using SceneTest::FakeImagePipeline;
using SceneTest::GammaDouble;

namespace {

// The bits are compared for equality in the tests, so a setter that returns an extra bit fails
// just like one that returns too few.
constexpr std::int32_t Restart = SceneChangeInvalidation::SceneChanged;
constexpr std::int32_t Lighting = SceneChangeInvalidation::LightingChanged;
constexpr std::int32_t Display = SceneChangeInvalidation::DisplayChanged;
constexpr std::int32_t Exposure = SceneChangeInvalidation::ExposureChanged;

class RenderSettingsTest : public ::testing::Test {
protected:
    // Construction alone is not relied on for the defaults; CreateRenderSettings fills them in,
    // and tests that build a further record call it too.
    RenderSettingsTest() { CreateRenderSettings(settings); }

    RenderSettings settings;
    // It is never handed to the record, yet exposure messages reach it, so it has to exist while
    // they are set.
    FakeImagePipeline pipeline;
};

TEST_F(RenderSettingsTest, FreshRecordHoldsTheDefaults)
{
    EXPECT_EQ(settings.GetWidth(), 720);
    EXPECT_EQ(settings.GetHeight(), 405);
    EXPECT_FALSE(settings.GetToneMappingEnabled());
    EXPECT_FLOAT_EQ(settings.GetWhitePoint(), 6504.0f);
    EXPECT_FLOAT_EQ(settings.GetMiddleGrey(), 0.18f);
    EXPECT_TRUE(settings.GetExposureAffectsBackground());
    EXPECT_EQ(settings.GetRayDepth(), 10);
    // Derived from the ray depth: 10 times 16.
    EXPECT_EQ(settings.GetRayDepthTimes16(), 160);
    EXPECT_EQ(settings.GetContrastThreshold(), Colour(0.05f, 0.05f, 0.05f, 0.05f));
    EXPECT_FALSE(settings.GetGIEnabled());
    EXPECT_EQ(settings.GetPhotonCount(), 100);
    EXPECT_EQ(settings.GetPhotonPathCount(), 10000);
    EXPECT_EQ(settings.GetGISubsampling(), 4);
    // An empty optional, which means no clamp at all and is different from a clamp of zero. The
    // two region checks below read the same way.
    EXPECT_FALSE(settings.GetGIClamp());
    EXPECT_EQ(settings.GetOcclusionSamples(), 0);
    EXPECT_FLOAT_EQ(settings.GetOcclusionFactor(), 1.0f);
    EXPECT_EQ(settings.GetBucketWidth(), 128u);
    EXPECT_EQ(settings.GetBucketHeight(), 128u);
    EXPECT_EQ(settings.GetOverlap(), 2u);
    EXPECT_EQ(settings.GetAmbientColour(), Colour(0, 0, 0, 1));
    EXPECT_TRUE(settings.GetSectionPlanesEnabled());
    EXPECT_EQ(settings.GetWhiteBalance(), Colour(1, 1, 1, 1));
    EXPECT_EQ(settings.GetElementValue(), 1u);
    EXPECT_TRUE(settings.IsSampleMemoryAutomatic());
    EXPECT_FALSE(settings.GetAlwaysRetrace());
    EXPECT_FALSE(settings.GetRenderRegion());
    EXPECT_FALSE(settings.GetRequestedRegion());
}

TEST_F(RenderSettingsTest, SettersReturnTheirBits)
{
    // These report a change even when nothing differs.
    EXPECT_EQ(settings.SetImageOptions(Interface::ImageOptions{}).GetBits(), Restart);
    EXPECT_EQ(settings.SetElementOptions(Interface::ElementOptions{}).GetBits(), Restart);
    EXPECT_EQ(settings.SetGIOptions(Interface::GIOptions{}).GetBits(), Restart);
    EXPECT_EQ(settings.SetAmbientColour({0, 0, 0, 1}).GetBits(), Lighting);

    // Section planes and trace options compare with the stored value first. Section planes start
    // enabled, so enabling them gives no bit and disabling them restarts.
    EXPECT_EQ(settings.SetSectionPlanesEnabled(true).GetBits(), 0);
    EXPECT_EQ(settings.SetSectionPlanesEnabled(false).GetBits(), Restart);
    EXPECT_FALSE(settings.GetSectionPlanesEnabled());

    EXPECT_EQ(settings.SetTraceOptions(Interface::TraceOptions{}).GetBits(), 0);
    Interface::TraceOptions retrace;
    retrace.alwaysRetrace = true;
    EXPECT_EQ(settings.SetTraceOptions(retrace).GetBits(), Restart);
    // The first of these two calls stored the flag, so the second finds no difference.
    EXPECT_EQ(settings.SetTraceOptions(retrace).GetBits(), 0);
}

TEST_F(RenderSettingsTest, OptionValuesAreStored)
{
    Interface::ImageOptions image;
    image.width = 300;
    image.height = 200;
    image.outputPath = L"out.png";
    settings.SetImageOptions(image);
    // The constructor argument is the clamp, as the check on GetGIClamp below shows.
    Interface::GIOptions gi(0.5f);
    gi.numPhotons = 7;
    settings.SetGIOptions(gi);
    Interface::TraceOptions trace;
    trace.rayDepth = 3;
    // Mode 2 makes the sample memory fixed, and the allocation of 512 is then read back as
    // megabytes.
    trace.sampleMemoryMode = 2;
    trace.meltAllocation = 512;
    settings.SetTraceOptions(trace);
    settings.SetAmbientColour({0.1f, 0.2f, 0.3f, 0.4f});

    EXPECT_EQ(settings.GetWidth(), 300);
    EXPECT_EQ(settings.GetHeight(), 200);
    EXPECT_EQ(settings.GetOutputPath(), L"out.png");
    EXPECT_EQ(settings.GetGIClamp(), std::optional(0.5f));
    EXPECT_EQ(settings.GetPhotonCount(), 7);
    EXPECT_EQ(settings.GetRayDepth(), 3);
    EXPECT_TRUE(settings.IsSampleMemoryFixed());
    EXPECT_EQ(settings.GetSampleMemoryMegabytes(), 512);
    EXPECT_EQ(settings.GetAmbientColour(), Colour(0.1f, 0.2f, 0.3f, 0.4f));
}

// Sample counts are held within 0 to 65535 and thresholds within 0 and the largest float;
// fractions such as 2.5 are kept. A NaN has no nearest limit and becomes 1 sample and a threshold
// of 0.05. For 1e6 the two limits part: the samples are cut to 65535 while the threshold stays.
TEST_F(RenderSettingsTest, SampleCountsAndThresholdsFromThePeerStayInRange)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float largest = std::numeric_limits<float>::max();
    struct Case {
        float sent;
        float samples;   // as minimum and maximum
        float threshold; // as every threshold component
    };
    for (const Case c : {Case{-8.6e9f, 0.0f, 0.0f}, Case{nan, 1.0f, 0.05f}, Case{inf, 65535.0f, largest},
                         Case{-inf, 0.0f, 0.0f}, Case{1e6f, 65535.0f, 1e6f}, Case{2.5f, 2.5f, 2.5f},
                         Case{-0.5f, 0.0f, 0.0f}}) {
        Interface::TraceOptions trace;
        trace.minSamples = c.sent;
        trace.maxSamples = c.sent;
        trace.contrastThreshold = {c.sent, c.sent, c.sent, c.sent};
        settings.SetTraceOptions(trace);
        EXPECT_EQ(settings.GetMinSamples(), c.samples) << c.sent;
        EXPECT_EQ(settings.GetMaxSamples(), c.samples) << c.sent;
        EXPECT_EQ(settings.GetContrastThreshold(), Colour(c.threshold, c.threshold, c.threshold, c.threshold))
            << c.sent;
        // The same message again changes nothing, a NaN included.
        EXPECT_EQ(settings.SetTraceOptions(trace).GetBits(), 0) << c.sent;
    }
}

TEST_F(RenderSettingsTest, RayDepthTimes16WrapsInsteadOfOverflowing)
{
    Interface::TraceOptions trace;
    trace.rayDepth = std::numeric_limits<std::int32_t>::max();
    settings.SetTraceOptions(trace);
    // The product is (2^31 - 1) * 16 = 2^35 - 16. Its low 32 bits are 0xFFFFFFF0, which read as a
    // signed number are -16. Plain signed multiplication would be undefined behaviour here.
    EXPECT_EQ(settings.GetRayDepthTimes16(), -16);
}

// The first dependence flag covers samples and distance, the second the factor. A restart needs
// both a changed value and the flag that belongs to it; the value itself is stored in every case.
TEST_F(RenderSettingsTest, OcclusionChangesRestartOnlyWhenMaterialsDependOnThem)
{
    struct Case {
        const char* name;
        std::uint16_t samples;
        float distance;
        float factor;
        OcclusionDependence dependence;
        std::int32_t bits;
    };
    const Case cases[] = {
        {"nothing changed", 0, 0.0f, 1.0f, {true, true}, 0},
        {"samples, no dependence", 8, 0.0f, 1.0f, {false, false}, 0},
        {"samples, count and distance matter", 8, 0.0f, 1.0f, {true, false}, Restart},
        {"distance, only the factor matters", 0, 2.0f, 1.0f, {false, true}, 0},
        {"distance, count and distance matter", 0, 2.0f, 1.0f, {true, false}, Restart},
        {"factor, only count and distance matter", 0, 0.0f, 0.5f, {true, false}, 0},
        {"factor, the factor matters", 0, 0.0f, 0.5f, {false, true}, Restart},
    };
    for (const Case& c : cases) {
        // Each case needs a new record because a change is measured against the defaults of 0
        // samples, distance 0 and factor 1.
        RenderSettings fresh;
        CreateRenderSettings(fresh);
        Interface::OcclusionOptions options;
        options.samples = c.samples;
        options.maxDistance = c.distance;
        options.factor = c.factor;
        EXPECT_EQ(fresh.SetOcclusionOptions(options, c.dependence).GetBits(), c.bits) << c.name;
        EXPECT_EQ(fresh.GetOcclusionSamples(), c.samples) << c.name;
        EXPECT_EQ(fresh.GetOcclusionDistance(), c.distance) << c.name;
        EXPECT_EQ(fresh.GetOcclusionFactor(), c.factor) << c.name;
    }
}

Interface::ExposureControl ToneMapped()
{
    Interface::ExposureControl exposure;
    exposure.toneMappingEnabled = true;
    return exposure;
}

// Each message builds on the one before and changes one thing, so the bits can be traced to that
// change. With manual exposure a change affects the display only; switching to automatic exposure,
// or changing the middle grey while it is on, gives the exposure bit.
TEST_F(RenderSettingsTest, ExposureChangesDisplayOrExposure)
{
    testing_support::LogCapture log;
    EXPECT_EQ(settings.SetExposureControl(ToneMapped()).GetBits(), Display);
    EXPECT_EQ(pipeline.toneMapperKind, 2); // type 1: the better tone mapper

    Interface::ExposureControl brighter = ToneMapped();
    brighter.exposure = 1.5f;
    EXPECT_EQ(settings.SetExposureControl(brighter).GetBits(), Display);
    EXPECT_FLOAT_EQ(pipeline.userExposure, 1.5f);
    EXPECT_NE(log.Text().find("New exposure: 1.5\n"), std::string::npos);
    // The second message kept the tone mapper type, so the kind was set only once.
    EXPECT_EQ(pipeline.kindChanges, 1);

    Interface::ExposureControl automatic = brighter;
    automatic.autoExposureEnabled = 1;
    EXPECT_EQ(settings.SetExposureControl(automatic).GetBits(), Exposure);
    // Nothing differs from the message before, yet the display bit is still returned; with tone
    // mapping on, an unchanged message is not silent.
    EXPECT_EQ(settings.SetExposureControl(automatic).GetBits(), Display);

    Interface::ExposureControl greyer = automatic;
    greyer.middleGrey = 0.25f;
    EXPECT_EQ(settings.SetExposureControl(greyer).GetBits(), Exposure);

    Interface::ExposureControl simple = greyer;
    simple.toneMapperType = 0;
    settings.SetExposureControl(simple);
    // The pipeline's kind is one above the message's type: type 0 gives 1 and type 1 gives 2,
    // while 0 means no tone mapping.
    EXPECT_EQ(pipeline.toneMapperKind, 1);
}

// A value left over from automatic exposure is set back to zero by a manual message, though that
// message says nothing about it.
TEST_F(RenderSettingsTest, AutomaticExposureOffResetsTheHoldersAutomaticExposure)
{
    pipeline.automaticExposure = 0.75f;
    Interface::ExposureControl manual = ToneMapped();
    manual.exposure = 1.0f;
    settings.SetExposureControl(manual);
    EXPECT_FLOAT_EQ(pipeline.automaticExposure, 0.0f);
}

TEST_F(RenderSettingsTest, ToneMappingOff)
{
    // Already without tone mapping and with the same white point: nothing to do.
    EXPECT_EQ(settings.SetExposureControl(Interface::ExposureControl{}).GetBits(), 0);

    settings.SetExposureControl(ToneMapped());
    // Makes sure a tone mapper is really in place; otherwise the final check for 0 could pass
    // without anything having been switched off.
    ASSERT_NE(pipeline.toneMapperKind, 0);
    EXPECT_EQ(settings.SetExposureControl(Interface::ExposureControl{}).GetBits(), Display);
    EXPECT_EQ(pipeline.toneMapperKind, 0);
}

// The balance is the reciprocal of the white point's blackbody colour, component by component,
// with alpha at 1. The default white point gives exactly 1 throughout.
TEST_F(RenderSettingsTest, WhitePointSetsTheWhiteBalance)
{
    Interface::ExposureControl exposure;
    settings.SetExposureControl(exposure);
    EXPECT_EQ(settings.GetWhiteBalance(), Colour(1, 1, 1, 1));

    // Recomputed even without tone mapping.
    exposure.whitePointCCT = 3000.0f;
    EXPECT_EQ(settings.SetExposureControl(exposure).GetBits(), Display);
    const Colour white = BlackbodyColour(3000.0f, 1.0f);
    const Colour& balance = settings.GetWhiteBalance();
    EXPECT_FLOAT_EQ(balance.r, 1.0f); // red clamps to 1 at 3000 K
    EXPECT_FLOAT_EQ(balance.g, 1.0f / white.g);
    EXPECT_FLOAT_EQ(balance.b, 1.0f / white.b);
    EXPECT_FLOAT_EQ(balance.a, 1.0f);
}

TEST_F(RenderSettingsTest, WhitePointTooLowForBlueKeepsTheBalanceFinite)
{
    Interface::ExposureControl exposure;
    exposure.whitePointCCT = 1000.0f;
    // Confirms the premise: at this temperature the blue component is not positive, so its
    // reciprocal would be infinite or negative. The balance uses 1 for it instead.
    ASSERT_LE(BlackbodyColour(1000.0f, 1.0f).b, 0.0f);
    settings.SetExposureControl(exposure);
    const Colour& balance = settings.GetWhiteBalance();
    EXPECT_TRUE(std::isfinite(balance.r) && std::isfinite(balance.g) && std::isfinite(balance.b));
    EXPECT_FLOAT_EQ(balance.b, 1.0f);
}

// The override is checked in both directions: false beats a message that asks for retracing, and
// true beats one that does not.
TEST_F(RenderSettingsTest, AlwaysRetraceOverrideWins)
{
    Interface::TraceOptions retrace;
    retrace.alwaysRetrace = true;
    settings.SetTraceOptions(retrace);
    EXPECT_TRUE(settings.GetAlwaysRetrace());
    settings.SetAlwaysRetraceOverride(false);
    EXPECT_FALSE(settings.GetAlwaysRetrace());
    settings.SetTraceOptions(Interface::TraceOptions{});
    settings.SetAlwaysRetraceOverride(true);
    EXPECT_TRUE(settings.GetAlwaysRetrace());
}

// The flags are worked out from the change word and the retrace setting. With retracing on,
// lighting and GI changes gain the restart bit, while display and exposure changes do not. The
// word itself must stay as it was added.
TEST(ChangeFlags, AlwaysRetraceRestartsOnLightingChanges)
{
    struct Case {
        std::int32_t word;
        bool retrace;
        std::int32_t flags;
    };
    const Case cases[] = {
        {Lighting, false, Lighting},
        {Lighting, true, Lighting | Restart},
        {SceneChangeInvalidation::GIInvalidated, true, SceneChangeInvalidation::GIInvalidated | Restart},
        {Display, true, Display},
        {Exposure, true, Exposure},
    };
    // GetChangeFlags takes no record as argument, so the setting has to be made on the
    // process-wide one.
    RenderSettings& global = GetRenderSettings();
    for (const Case& c : cases) {
        ResetChangeKindWord();
        AddChangeKind(c.word);
        global.SetAlwaysRetraceOverride(c.retrace);
        EXPECT_EQ(GetChangeFlags().GetBits(), c.flags) << c.word << " " << c.retrace;
        EXPECT_EQ(GetChangeKindWord().GetBits(), c.word);
    }
    // An empty override hands the decision back to the trace options. The record outlives this
    // test, so a leftover override would reach later ones.
    global.SetAlwaysRetraceOverride(std::nullopt);
    ResetChangeKindWord();
}

// Counts are rounded up: 720 / 128 = 5.6 gives 6 and 405 / 128 = 3.2 gives 4, while 256 / 128
// stays at 2. A bucket size of zero gives an empty grid instead of a division by zero. Without
// tiling the bucket size is ignored and one bucket covers the region, here 310 - 10 = 300 by 220 -
// 20 = 200.
TEST_F(RenderSettingsTest, BucketGrid)
{
    struct Case {
        const char* name;
        bool tiled;
        std::optional<Pixel::Region> requested;
        std::uint64_t bucket;
        std::uint64_t countX, countY, bucketWidth, bucketHeight;
        Pixel::Region region;
    };
    const Case cases[] = {
        {"whole image", true, std::nullopt, 128, 6, 4, 128, 128, {0, 0, 720, 405}},
        {"requested region", true, Pixel::Region(10, 20, 310, 220), 128, 3, 2, 128, 128, {10, 20, 310, 220}},
        {"exact multiple", true, Pixel::Region(0, 0, 256, 128), 128, 2, 1, 128, 128, {0, 0, 256, 128}},
        {"bucket of zero", true, std::nullopt, 0, 0, 0, 0, 0, {0, 0, 720, 405}},
        {"untiled", false, Pixel::Region(10, 20, 310, 220), 128, 1, 1, 300, 200, {10, 20, 310, 220}},
        {"untiled image", false, std::nullopt, 128, 1, 1, 720, 405, {0, 0, 720, 405}},
    };
    // The record is reused, so each case sets all three inputs; an empty region also removes the
    // one requested by the case before.
    for (const Case& c : cases) {
        Interface::TraceOptions trace;
        trace.tiled = c.tiled;
        settings.SetTraceOptions(trace);
        settings.SetRequestedRegion(c.requested);
        settings.SetBucketSize(c.bucket, c.bucket);
        const BucketGrid grid = settings.GetBucketGrid();
        EXPECT_EQ(grid.countX, c.countX) << c.name;
        EXPECT_EQ(grid.countY, c.countY) << c.name;
        EXPECT_EQ(grid.bucketWidth, c.bucketWidth) << c.name;
        EXPECT_EQ(grid.bucketHeight, c.bucketHeight) << c.name;
        EXPECT_EQ(grid.region, c.region) << c.name;
    }
}

TEST_F(RenderSettingsTest, RenderRegionIsCutToTheImageAndPaddedInwards)
{
    EXPECT_FALSE(settings.GetPaddedRenderRegion());

    // The region is first cut to the 720 by 405 image. Padding by the overlap of 2 then moves the
    // left and top edges to 698 and 398, while the right and bottom edges already lie on the image
    // border and stay.
    settings.SetRenderRegion({700, 400, 800, 500});
    EXPECT_EQ(*settings.GetRenderRegion(), Pixel::Region(700, 400, 720, 405));
    EXPECT_EQ(*settings.GetPaddedRenderRegion(), Pixel::Region(698, 398, 720, 405));

    settings.SetRenderRegion({0, 1, 10, 10});
    // Two pixels of padding would put left at -2 and top at -1; both stop at 0, and the far edges
    // grow from 10 to 12.
    EXPECT_EQ(*settings.GetPaddedRenderRegion(), Pixel::Region(0, 0, 12, 12));

    // The region is not set again, so the new result shows that padding is worked out when asked
    // for and not when the region is stored.
    settings.SetOverlap(0);
    EXPECT_EQ(*settings.GetPaddedRenderRegion(), Pixel::Region(0, 1, 10, 10));
}

TEST_F(RenderSettingsTest, DisplayExposureFollowsTheColourCorrectionsGamma)
{
    {
        const std::lock_guard lock(GetFramebufferLock());
        SetGlobalColourCorrection(nullptr);
    }
    EXPECT_FLOAT_EQ(settings.GetDisplayExposure(), 0.18f);
    {
        const std::lock_guard lock(GetFramebufferLock());
        SetGlobalColourCorrection(std::make_unique<GammaDouble>(2.2f, 2.2f, 2.2f));
    }
    EXPECT_FLOAT_EQ(settings.GetDisplayExposure(), std::pow(0.18f, 2.2f));
    // The slot is process-wide, so it is emptied again; otherwise the double would stay installed
    // for later tests.
    const std::lock_guard lock(GetFramebufferLock());
    SetGlobalColourCorrection(nullptr);
}

// The region set before copying is carried over, while a ray depth set on the copy afterwards
// leaves the original at 10.
TEST_F(RenderSettingsTest, CopyIsIndependent)
{
    settings.SetRenderRegion({1, 2, 3, 4});
    RenderSettings copy = RenderSettings::Copy(settings);
    Interface::TraceOptions trace;
    trace.rayDepth = 2;
    copy.SetTraceOptions(trace);
    EXPECT_EQ(settings.GetRayDepth(), 10);
    EXPECT_EQ(copy.GetRayDepth(), 2);
    EXPECT_EQ(*copy.GetRenderRegion(), Pixel::Region(1, 2, 3, 4));
}

} // namespace
