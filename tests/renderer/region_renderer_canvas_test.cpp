#include "RegionRendererSetup.h"
#include "interface/commands/OptionMessages.h"
#include "output/canvas/MainCanvas.h"
#include "renderer/RegionRenderer.h"
#include "scene/RenderSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Orvex::Pixel::Region;

// Records the pixel updates the render side hands to the main canvas.
class RecordingCanvas final : public Orvex::Canvas::CanvasBase {
public:
    struct Update {
        std::string kind;
        std::vector<std::uint32_t> words;
        Region sub, full;
    };

    RecordingCanvas() : CanvasBase(Orvex::Colour(0.5f)) {}
    void Draw(Orvex::Canvas::DeviceContext&) override {}
    void SetImage(std::vector<std::uint32_t>& pixels, const Region& region) override
    {
        updates.push_back({"SetImage", pixels, region, region});
    }
    void UpdateRegion(const std::vector<std::uint32_t>& pixels, const Region& sub, const Region& full) override
    {
        updates.push_back({"UpdateRegion", pixels, sub, full});
    }

    std::vector<Update> updates;
};

class RegionRendererCanvasTest : public ::testing::Test {
protected:
    RegionRendererCanvasTest()
    {
        test::SetUpRegionRendering();
        Orvex::RenderSettings& settings = Orvex::GetRenderSettings();
        Orvex::CreateRenderSettings(settings);
        Orvex::Interface::ImageOptions image;
        image.width = 8;
        image.height = 6;
        settings.SetImageOptions(image);
    }
    ~RegionRendererCanvasTest() override
    {
        Orvex::Canvas::SetMainCanvas(nullptr);
        Orvex::CreateRenderSettings(Orvex::GetRenderSettings());
    }

    void StartRegion()
    {
        region.DistributeSamples(8, 6);
        region.RestartSampling();
    }

    Orvex::RegionRenderer region{nullptr};
};

TEST_F(RegionRendererCanvasTest, TheWholeImageReplacesTheCanvasImage)
{
    const auto canvas = std::make_shared<RecordingCanvas>();
    Orvex::Canvas::SetMainCanvas(canvas);
    StartRegion();
    region.UpdateDisplay();
    region.ClearDisplay();
    ASSERT_EQ(canvas->updates.size(), 2u);
    EXPECT_EQ(canvas->updates[0].kind, "SetImage");
    EXPECT_EQ(canvas->updates[0].words.size(), 48u);
    EXPECT_EQ(canvas->updates[0].full, Region(0, 0, 8, 6));
    // Clearing goes through the region update, with zero words over the whole image.
    EXPECT_EQ(canvas->updates[1].kind, "UpdateRegion");
    EXPECT_EQ(canvas->updates[1].words, std::vector<std::uint32_t>(48, 0));
    EXPECT_EQ(canvas->updates[1].sub, Region(0, 0, 8, 6));
    EXPECT_EQ(canvas->updates[1].full, Region(0, 0, 8, 6));
}

TEST_F(RegionRendererCanvasTest, ARenderRegionUpdatesOnlyItsPartOfTheCanvas)
{
    Orvex::GetRenderSettings().SetRenderRegion(Region(2, 1, 6, 4));
    const auto canvas = std::make_shared<RecordingCanvas>();
    Orvex::Canvas::SetMainCanvas(canvas);
    StartRegion();
    region.UpdateDisplay();
    region.PushToCanvas(0);
    ASSERT_EQ(canvas->updates.size(), 2u);
    for (const RecordingCanvas::Update& update : canvas->updates) {
        EXPECT_EQ(update.kind, "UpdateRegion");
        EXPECT_EQ(update.words.size(), 12u);
        EXPECT_EQ(update.sub, Region(2, 1, 6, 4));
        EXPECT_EQ(update.full, Region(0, 0, 8, 6));
    }
}

TEST_F(RegionRendererCanvasTest, WithoutACanvasOnlyTheDisplayColoursChange)
{
    auto canvas = std::make_shared<RecordingCanvas>();
    Orvex::Canvas::SetMainCanvas(canvas);
    ASSERT_EQ(Orvex::Canvas::GetMainCanvas(), canvas);
    // The reference does not keep the view's canvas alive.
    canvas.reset();
    EXPECT_EQ(Orvex::Canvas::GetMainCanvas(), nullptr);
    StartRegion();
    region.UpdateDisplay();
    region.ClearDisplay();
    for (std::uint64_t y = 0; y < 6; ++y)
        for (std::uint64_t x = 0; x < 8; ++x)
            EXPECT_EQ(region.GetDisplayColours().At(x, y), Orvex::Colour(0.0f, 0.0f, 0.0f, 1.0f));
}

} // namespace
