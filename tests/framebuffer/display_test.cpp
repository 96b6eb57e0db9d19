/*
 * Follows colours and sampling state into the packed words shown on screen. A test sizes the
 * sampler and its pixel grid with Build, runs ConvertToDisplayPixels in one mode and reads the
 * result back through the sampler's diagnostics. Modes 5 and 6 show the colour itself, while 0 and
 * 2 blend 0.3 of it with 0.7 of a diagnostic colour.
 */
#include "SamplingSettings.h"

#include "foundation/ColourCorrection.h"
#include "framebuffer/DisplayConversion.h"
#include "framebuffer/GuidedSampler.h"
#include "scene/GlobalColourCorrection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Orvex;

// The sampler is constructed from pixels, so pixels has to stay declared before it.
class DisplayTest : public ::testing::Test {
protected:
    // A guided sampler over a whole width x height image.
    void Build(std::uint32_t width, std::uint32_t height)
    {
        sampler.SetSize(width, height, std::nullopt);
        pixels.Resize(width, height);
        // Reads the limits again because the sampler was constructed before the test body ran; a
        // test that changes them must do so before calling Build.
        sampler.Reset(test::SettingsLimits());
    }

    // The word of pixel (x, y) for one colour everywhere.
    std::uint32_t Word(const Colour& colour, int mode, std::uint64_t x = 0, std::uint64_t y = 0)
    {
        PixelColourFunction function = [colour](int, int) { return colour; };
        ConvertToDisplayPixels(sampler, function, mode);
        // The conversion empties the function it is given, so each call needs a new one.
        EXPECT_TRUE(function.empty());
        return sampler.GetDiagnostics().GetDisplayWord(x, y);
    }

    Grid<PixelSample> pixels;
    GuidedSampler sampler{pixels, std::nullopt, test::SettingsLimits()};
};

TEST_F(DisplayTest, PacksClampedColours)
{
    Build(2, 2);
    EXPECT_EQ(Word(Colour(1, 1, 1, 1), 6), 0xFFFFFFFFu);
    // Alpha sits in the top byte, then red, green and blue: 0.5 becomes 0x80 and 0.25 becomes
    // 0x40.
    EXPECT_EQ(Word(Colour(0.5f, 0.25f, 0, 1), 6), 0xFF804000u);
    EXPECT_EQ(Word(Colour(2.0f, -1.0f, 0.5f, 1), 5), 0xFFFF0080u);
    // An unknown mode blends with black.
    EXPECT_EQ(Word(Colour(1, 1, 1, 1), 9), 0xFF4C4C4Cu);
}

TEST_F(DisplayTest, SupersamplingAndDensityViews)
{
    Build(3, 3);
    pixels.At(1, 1).samples.assign(1, StoredSample{});
    EXPECT_EQ(Word(Colour(0, 0, 0, 1), 0, 1, 1), 0xFF0000B3u); // one sample: blue
    EXPECT_EQ(Word(Colour(0, 0, 0, 1), 0, 0, 0), 0xFF00B300u); // none: green

    pixels.At(0, 0).samples.assign(4, StoredSample{});
    sampler.Update();
    const float d = sampler.GetDensity(0, 0); // (4 + 1) / 9
    const Colour grey(0.5f, 0.5f, 0.5f, 1.0f);
    // The density goes to blue alone: d = 5/9 gives 0.15 + 0.7 * 0.5556 = 0.539, while red and
    // green keep only 0.3 * 0.5 = 0.15.
    EXPECT_EQ(Word(grey, 2, 0, 0), Colour(0.15f, 0.15f, 0.3f * 0.5f + 0.7f * d, 1.0f).ToARGB());
    pixels.At(0, 0).samples.clear();
    pixels.At(1, 1).samples.clear();
}

TEST_F(DisplayTest, ConvergenceViews)
{
    // Half a sample for each of two pixels makes one position in all.
    const test::ScopedSampleLimits limits(0.5f, 0.5f);
    Build(2, 1);
    // The random stage hands out one position; the guided stage after it finds the pixel that
    // got it 0.5 over its target and the other 0.5 under.
    Vector2 position;
    int handed = 0;
    while (sampler.NextPosition(position))
        ++handed;
    EXPECT_EQ(handed, 1);
    EXPECT_FALSE(sampler.NextPosition(position));
    // The position is random, so the count tells which pixel received it.
    const std::uint64_t over = sampler.GetCount(0, 0) == 1 ? 0 : 1;
    // The budget is target minus count, 0.5 - 1 here; mode 4 shows its size in red when overspent
    // and in green when samples are still due.
    EXPECT_EQ(sampler.GetBudget(over, 0), -0.5f);
    EXPECT_EQ(sampler.GetDiagnostics().GetDiagnosticColour(4, over, 0), Colour(0.5f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(sampler.GetDiagnostics().GetDiagnosticColour(4, 1 - over, 0), Colour(0.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(sampler.GetDiagnostics().GetDiagnosticColour(3, over, 0), Colour(0.0f, 0.0f, 0.0f, 1.0f));
}

// Halves every channel for display.
class HalfCorrection final : public ColourCorrection::ColourCorrectionManager {
public:
    Colour CorrectForDisplay(const Colour& c) const override { return {c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a}; }
    Colour CorrectForOutput(const Colour& c) const override { return c; }
    Colour DecodeBytes(const Colour8&) const override { return {}; }
    Colour LineariseInput(const Colour& c) const override { return c; }
    Colour EncodeInput(const Colour& c) const override { return c; }
    float GetInputGamma() const override { return 1.0f; }
    float GetGamma() const override { return 1.0f; }
    bool Equals(const ColourCorrectionManager&) const override { return false; }
};

TEST_F(DisplayTest, ActiveCorrectionAndRowCopies)
{
    Build(4, 2);
    SetGlobalColourCorrection(std::make_unique<HalfCorrection>());
    PixelColourFunction function = [](int x, int y) { return Colour(0.25f * static_cast<float>(x), 0.0f, y == 1 ? 1.0f : 0.0f, 1.0f); };
    ConvertToDisplayPixels(sampler, function, 6);
    // The correction is global, so it is removed before any other test can see it; the words are
    // already converted by now.
    SetGlobalColourCorrection(nullptr);
    // The function gives (0.5, 0, 1) at (2, 1), and the correction halves it.
    EXPECT_EQ(sampler.GetDiagnostics().GetDisplayWord(2, 1), Colour(0.25f, 0.0f, 0.5f, 1.0f).ToARGB());

    std::uint32_t row[6] = {};
    // Copies a window three pixels wide starting at x = 1. Its row 1 begins three words into the
    // buffer, so row[3] to row[5] are filled and row[0] must stay 0.
    sampler.GetDiagnostics().CopyDisplayRow(1, 0, 3, row, 1);
    EXPECT_EQ(row[3], sampler.GetDiagnostics().GetDisplayWord(1, 1));
    EXPECT_EQ(row[5], sampler.GetDiagnostics().GetDisplayWord(3, 1));
    EXPECT_EQ(row[0], 0u);
}

} // namespace
