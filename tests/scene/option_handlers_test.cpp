/*
 * Applies option messages and checks where each one ends up: filters and exposure in the renderer
 * double, colour corrections in the global slot, the rest in the render settings. Each test also
 * checks the change bits, resetting the word between messages so that one message's bits are not
 * taken for another's. The correction and the settings are process-wide, so the fixture empties
 * the first before and after each test and restores the second from a copy.
 */
#include "ApplyFixture.h"

#include "interface/commands/LightMessages.h"
#include "interface/commands/OptionMessages.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/RenderSettings.h"

#include <limits>
#include <mutex>
#include <sstream>

using namespace Orvex;
using namespace SceneTest;

namespace {

class OptionHandlers : public ApplyTest {
protected:
    OptionHandlers() { SetCorrection(nullptr); }
    // The body runs before the members are destroyed, so the saved copy is still alive when it is
    // assigned back.
    ~OptionHandlers() override
    {
        SetCorrection(nullptr);
        GetRenderSettings() = saved;
    }

    // Takes ownership of the correction and holds the framebuffer lock while the global slot
    // changes; null empties the slot.
    static void SetCorrection(std::unique_ptr<ColourCorrection::ColourCorrectionManager> correction)
    {
        const std::lock_guard lock(GetFramebufferLock());
        SetGlobalColourCorrection(std::move(correction));
    }
    // The lock covers only the reading of the pointer. Tests use the result to compare identity or
    // to check the class.
    static const ColourCorrection::ColourCorrectionManager* Correction()
    {
        const std::lock_guard lock(GetFramebufferLock());
        return GetGlobalColourCorrection();
    }

    // The process-wide settings as they were; restored after each test.
    RenderSettings saved = RenderSettings::Copy(GetRenderSettings());
};

// One size serves both directions: the tests expect it as width and as height of the filter
// request.
I::Filter FilterOf(std::int32_t kind, float width)
{
    I::Filter message;
    message.filterType = kind;
    message.filterSize = width;
    return message;
}

// Only kind 3 carries parameters: b and c are both one third, written as the nearest float so that
// exact comparison works. The other kinds leave both at zero. A new filter sets no change bit.
TEST_F(OptionHandlers, FilterKindsBuildTheirFilters)
{
    struct Case {
        std::int32_t kind;
        const char* filter;
        float b;
    };
    const Case cases[] = {{0, "box", 0}, {1, "triangle", 0}, {2, "gaussian", 0}, {3, "mitchell", 0.33333334f}};
    for (const Case& c : cases) {
        // Emptied for each case so that index 0 is the filter of this message.
        renderer.filters.clear();
        Apply(FilterOf(c.kind, 2.0f));
        ASSERT_EQ(renderer.filters.size(), 1u) << c.kind;
        const FilterRequest& request = FakeImagePipeline::RequestOf(renderer.filters[0]);
        EXPECT_EQ(request.kind, c.filter);
        EXPECT_EQ(request.width, 2.0f);
        EXPECT_EQ(request.height, 2.0f);
        EXPECT_EQ(request.b, c.b);
        EXPECT_EQ(request.c, c.b);
    }
    EXPECT_EQ(Bits(), 0);
}

TEST_F(OptionHandlers, AnUnknownFilterKindIsIgnored)
{
    // The two values lie just outside the known range of 0 to 3, one on each side.
    for (const std::int32_t kind : {4, -1}) {
        const std::size_t logged = Log().size();
        Apply(FilterOf(kind, 2.0f));
        EXPECT_EQ(Log().substr(logged), "Filter ignored: unknown filter type " + std::to_string(kind) + "\n");
    }
    EXPECT_TRUE(renderer.filters.empty());
}

TEST_F(OptionHandlers, AFilterSizeThatIsNoPositiveFiniteNumberIsIgnored)
{
    for (const float size : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()}) {
        const std::size_t logged = Log().size();
        // Kind 3 is valid, so the size alone can be the reason for ignoring the message.
        Apply(FilterOf(3, size));
        // The expected text comes from a stream because the spelling of NaN and infinity is left
        // to the library.
        std::ostringstream shown;
        shown << size;
        EXPECT_EQ(Log().substr(logged), "Filter ignored: filter size " + shown.str() + " is not a positive finite number\n");
    }
    EXPECT_TRUE(renderer.filters.empty());
}

I::ColourOptions Gamma(float value)
{
    I::ColourOptions message;
    message.kind = I::ColourOptions::GammaKind;
    message.inputGamma = message.outputGamma = message.displayGamma = value;
    return message;
}

I::ColourOptions Lut(const std::wstring& file)
{
    I::ColourOptions message;
    message.kind = I::ColourOptions::LutKind;
    message.lutFile = file;
    return message;
}

// A correction equal to the installed one is discarded: the pointer stays the same and no bit is
// set. The default correction follows the same rule, so sending it over a gamma restarts once and
// sending it again does not.
TEST_F(OptionHandlers, AnEqualColourCorrectionIsKept)
{
    Apply(Gamma(2.2f));
    EXPECT_EQ(Bits(), 0x01);
    const auto* const installed = Correction();
    ASSERT_NE(dynamic_cast<const GammaDouble*>(installed), nullptr);
    ResetChangeKindWord();

    Apply(Gamma(2.2f));
    EXPECT_EQ(Correction(), installed);
    EXPECT_EQ(Bits(), 0);

    Apply(I::ColourOptions{});
    EXPECT_NE(dynamic_cast<const ColourCorrection::DefaultColourCorrection*>(Correction()), nullptr);
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();
    Apply(I::ColourOptions{});
    EXPECT_EQ(Bits(), 0);
}

TEST_F(OptionHandlers, LutCorrections)
{
    pipeline.loadableLuts.insert(L"film.lut");
    Apply(Lut(L"film.lut"));
    EXPECT_NE(dynamic_cast<const LutDouble*>(Correction()), nullptr);
    ResetChangeKindWord();
    // Reloaded, it never equals the one installed.
    Apply(Lut(L"film.lut"));
    EXPECT_EQ(Bits(), 0x01);
    EXPECT_EQ(pipeline.lutLoads.size(), 2u);
    ResetChangeKindWord();

    // One that cannot be loaded falls back to the default correction, without a word.
    const std::size_t logged = Log().size();
    Apply(Lut(L"missing.lut"));
    EXPECT_NE(dynamic_cast<const ColourCorrection::DefaultColourCorrection*>(Correction()), nullptr);
    EXPECT_EQ(Bits(), 0x01);
    EXPECT_EQ(Log().size(), logged);
    ResetChangeKindWord();
    // Loading fails again and yields another default correction. That equals the one now
    // installed, so this time nothing changes.
    Apply(Lut(L"missing.lut"));
    EXPECT_EQ(Bits(), 0);
}

TEST_F(OptionHandlers, AnUnknownColourCorrectionKindIsIgnored)
{
    // A gamma is installed first so that a fallback to the default correction, as with a missing
    // LUT, would show as a changed pointer.
    Apply(Gamma(2.2f));
    const auto* const installed = Correction();
    ResetChangeKindWord();
    I::ColourOptions unknown;
    unknown.kind = 7;
    Apply(unknown);
    EXPECT_EQ(Correction(), installed);
    EXPECT_EQ(Bits(), 0);
    EXPECT_NE(Log().find("ColourOptions ignored: unknown colour correction kind 7\n"), std::string::npos);
}

// The double is told which bits to return, and the same bits must appear in the change word: the
// handler passes on the renderer's answer.
TEST_F(OptionHandlers, ExposureControlTakesTheRenderersBits)
{
    renderer.exposureBits = SceneChangeInvalidation::ExposureChanged;
    Apply(I::ExposureControl{});
    EXPECT_EQ(renderer.exposures, 1);
    EXPECT_EQ(Bits(), 0x08);
}

TEST_F(OptionHandlers, OptionsReachTheRenderSettings)
{
    I::ImageOptions image;
    image.width = 64;
    Apply(image);
    EXPECT_EQ(GetRenderSettings().GetWidth(), 64);
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();

    // A default trace message matches the current settings and sets no bit; with a ray depth of 4
    // it differs and restarts.
    I::TraceOptions trace;
    Apply(trace);
    EXPECT_EQ(Bits(), 0);
    trace.rayDepth = 4;
    Apply(trace);
    EXPECT_EQ(GetRenderSettings().GetRayDepth(), 4);
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();

    I::AmbientLighting ambient;
    Apply(ambient);
    EXPECT_EQ(Bits(), 0x02); // also when unchanged
    ResetChangeKindWord();

    I::SectionPlanesEnabled planes;
    Apply(planes);
    EXPECT_EQ(Bits(), 0);
    planes.enabled = false;
    Apply(planes);
    EXPECT_EQ(Bits(), 0x01);
    EXPECT_FALSE(GetRenderSettings().GetSectionPlanesEnabled());
    ResetChangeKindWord();

    I::ElementOptions elements;
    elements.elements = 3;
    Apply(elements);
    EXPECT_EQ(GetRenderSettings().GetElementValue(), 3u);
    // Applied before the bits are read, so the check covers the element and GI messages together:
    // neither may add anything beyond 0x01.
    Apply(I::GIOptions{});
    EXPECT_EQ(Bits(), 0x01);
}

// The new sample count is stored in either case. Going to 16 sets no bit while no material depends
// on it; going to 8 restarts once the layer reports a dependence on samples or distance.
TEST_F(OptionHandlers, OcclusionRestartsOnlyForMaterialsThatDependOnIt)
{
    I::OcclusionOptions occlusion;
    occlusion.samples = 16;
    Apply(occlusion);
    EXPECT_EQ(GetRenderSettings().GetOcclusionSamples(), 16);
    EXPECT_EQ(Bits(), 0);

    layer.occlusionDependence.onSamplesOrDistance = true;
    occlusion.samples = 8;
    Apply(occlusion);
    EXPECT_EQ(Bits(), 0x01);
}

} // namespace
