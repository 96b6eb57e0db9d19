// Whole passes of the real region renderer: the packets its workers trace and the pixel
// colours each display update leaves.
#include "LitFrameRender.h"
#include "RegionRendererSetup.h"

#include "foundation/RayPacket4.h"
#include "foundation/TraceContext.h"
#include "framebuffer/AverageSampleColour.h"
#include "framebuffer/ContrastFilter.h"
#include "framebuffer/BackgroundScene.h"
#include "framebuffer/FrameBufferSample.h"
#include "output/canvas/MainCanvas.h"
#include "renderer/RegionRenderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace RenderTest {
namespace {

using Orvex::Colour;

TEST(FramePackets, TheFourSamplesOfEvery2x2BlockShareOnePacket)
{
    test::SetUpRegionRendering();
    Orvex::RenderSettings& settings = Orvex::GetRenderSettings();
    Orvex::CreateRenderSettings(settings);
    constexpr std::uint32_t kSide = 32;
    test::BackgroundScene scene;
    std::mutex mutex;
    std::map<std::uint32_t, std::set<int>> blockPackets;
    int packets = 0;
    scene.onPacket = [&](const Orvex::RayPacket4& packet) {
        const std::lock_guard lock(mutex);
        const int id = packets++;
        for (const Orvex::Ray* const ray : packet.rays) {
            const Orvex::Vector2& p = static_cast<const Orvex::PrimaryEyeRay*>(ray)->framebufferSample->GetPosition();
            const auto x = static_cast<std::uint32_t>(p.x * kSide), y = kSide - 1 - static_cast<std::uint32_t>(p.y * kSide);
            blockPackets[x / 2 + y / 2 * kSide].insert(id);
        }
    };
    {
        Orvex::RegionRenderer region(nullptr);
        region.DistributeSamples(kSide, kSide);
        region.RestartSampling();
        // One sample per pixel: the random stage traces every pixel in the first pass.
        ASSERT_TRUE(region.TracePass(Orvex::TraceContext()));
        EXPECT_EQ(region.GetTracedCount(), kSide * kSide);
    }
    scene.onPacket = nullptr;
    EXPECT_EQ(packets, static_cast<int>(kSide * kSide / 4));
    ASSERT_EQ(blockPackets.size(), kSide * kSide / 4);
    int shared = 0;
    for (const auto& [block, ids] : blockPackets)
        shared += ids.size() == 1 ? 1 : 0;
    EXPECT_EQ(shared, static_cast<int>(blockPackets.size()));
}

bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b));
}

bool Near(const Colour& a, const Colour& b)
{
    return Near(a.r, b.r) && Near(a.g, b.g) && Near(a.b, b.b) && Near(a.a, b.a);
}

// On the render thread, right after each display update and before the next pass adds
// samples: the update's colours against a full recompute, every pixel averaged from all its
// samples, then every empty one filled from its nearest sampled pixel.
class FullRecomputeCheck {
public:
    FullRecomputeCheck(Orvex::RegionRenderer& region, std::uint64_t width, std::uint64_t height)
        : region_(region), width_(width), height_(height)
    {
    }

    void operator()()
    {
        Orvex::FrameBuffer& frameBuffer = region_.GetFrameBuffer();
        Orvex::GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
        const Orvex::Grid<Orvex::PixelSample>& pixels = frameBuffer.GetPixels();
        const Orvex::Grid<Colour>& display = region_.GetDisplayColours();
        const Orvex::Grid<Colour>& floats = region_.GetFloatColours();
        if (pixels.GetCellCount() == 0 || display.GetWidth() != width_ || display.GetHeight() != height_)
            return;
        ++updates;
        Orvex::Grid<Colour> fullDisplay(width_, height_), fullFloat(width_, height_);
        const Orvex::Pixel::Region& area = sampler.GetRegion();
        for (std::uint64_t row = 0; row < pixels.GetHeight(); ++row)
            for (std::uint64_t column = 0; column < pixels.GetWidth(); ++column) {
                const Orvex::PixelSample& pixel = pixels.At(column, row);
                fullDisplay.At(area.minX + column, area.minY + row) = Orvex::AverageSampleColour(pixel, 0, false);
                fullFloat.At(area.minX + column, area.minY + row) = Orvex::AverageSampleColour(pixel, 0, true);
            }
        const Orvex::VoronoiGrid& voronoi = sampler.GetMergedVoronoiGrid();
        bool centreRecoloured = false, centreMoved = false;
        for (std::uint64_t y = area.minY; y < area.maxY; ++y)
            for (std::uint64_t x = area.minX; x < area.maxX; ++x) {
                const Colour d = sampler.VoronoiColourLookup(x, y, fullDisplay);
                const Colour f = sampler.VoronoiColourLookup(x, y, fullFloat);
                const Orvex::VoronoiDistanceReference& cell = voronoi.At(x - area.minX, y - area.minY);
                const std::uint64_t index = x + y * width_;
                if (previous_.size() == fullDisplay.GetCellCount() && !cell.IsCentre() && !previous_[index].IsCentre()) {
                    centreMoved |= cell.reference != previous_[index].reference;
                    centreRecoloured |= cell.reference == previous_[index].reference && d != previousColours_[index];
                }
                if (Near(display.At(x, y), d) && Near(floats.At(x, y), f))
                    continue;
                if (mismatches++ == 0) {
                    std::ostringstream text;
                    text << "update " << updates << ", pixel (" << x << ", " << y << "): " << display.At(x, y).r
                         << " against " << d.r << ", float " << floats.At(x, y).r << " against " << f.r;
                    first = text.str();
                }
            }
        recolouredUpdates += centreRecoloured ? 1 : 0;
        movedUpdates += centreMoved ? 1 : 0;
        // Kept in image order, so that the next update compares pixel by pixel.
        previous_.assign(fullDisplay.GetCellCount(), Orvex::VoronoiDistanceReference());
        previousColours_.assign(fullDisplay.GetCellCount(), Colour());
        for (std::uint64_t y = area.minY; y < area.maxY; ++y)
            for (std::uint64_t x = area.minX; x < area.maxX; ++x) {
                previous_[x + y * width_] = voronoi.At(x - area.minX, y - area.minY);
                previousColours_[x + y * width_] = sampler.VoronoiColourLookup(x, y, fullDisplay);
            }
    }

    int updates = 0, mismatches = 0;
    // Updates in which an empty pixel kept its nearest sampled pixel while that one's colour
    // changed, and in which an empty pixel got a new nearest sampled pixel.
    int recolouredUpdates = 0, movedUpdates = 0;
    std::string first;

private:
    Orvex::RegionRenderer& region_;
    std::uint64_t width_, height_;
    std::vector<Orvex::VoronoiDistanceReference> previous_;
    std::vector<Colour> previousColours_;
};

TEST_F(LitFrameRenderTest, EachDisplayUpdateLeavesTheColoursOfAFullRecompute)
{
    auto& region = dynamic_cast<Orvex::RegionRenderer&>(thread.GetRegionRenderer());
    FullRecomputeCheck colours(region, kWidth, kHeight);
    auto check = thread.ConnectDisplayUpdate([&] { colours(); });
    // The contrast measured from the colours an update resolved equals the one from averaging
    // every sampled pixel again.
    int contrastMismatches = 0;
    auto contrast = thread.ConnectDisplayUpdate([&] {
        Orvex::GuidedSampler& sampler = region.GetFrameBuffer().GetGuidedSampler();
        const Orvex::Pixel::Region& area = sampler.GetRegion();
        const std::uint64_t width = area.maxX - area.minX, height = area.maxY - area.minY;
        if (region.GetDisplayColours().GetWidth() != kWidth || width == 0)
            return;
        Orvex::Grid<float> density(width, height);
        Orvex::Grid<char> resolvedFlags(width, height);
        for (std::uint64_t y = 0; y < height; ++y)
            for (std::uint64_t x = 0; x < width; ++x) {
                density.At(x, y) = static_cast<float>((x + y) % 3);
                resolvedFlags.At(x, y) = sampler.IsComputed(x + area.minX, y + area.minY) ? 1 : 0;
            }
        const Orvex::ResolvedAverages resolved{region.GetDisplayColours(), resolvedFlags, area.minX, area.minY};
        Orvex::Grid<Orvex::Vector4> full(width, height), fromResolved(width, height);
        const Orvex::VoronoiGrid& voronoi = sampler.GetMergedVoronoiGrid();
        Orvex::WeberContrastFilterSW(density).Apply(voronoi, full);
        Orvex::WeberContrastFilterSW(density, &resolved).Apply(voronoi, fromResolved);
        for (std::uint64_t i = 0; i < full.GetCellCount(); ++i) {
            const Orvex::Vector4& a = full.Data()[i];
            const Orvex::Vector4& b = fromResolved.Data()[i];
            contrastMismatches += Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w) ? 0 : 1;
        }
    });
    thread.Start();
    Send(LitScene());
    ASSERT_TRUE(Await(finished, 1)) << log.Text();
    check.disconnect();
    contrast.disconnect();
    EXPECT_EQ(contrastMismatches, 0);
    // The random stage and guided stages that add samples to some pixels only.
    EXPECT_GE(colours.updates, 3);
    EXPECT_EQ(colours.mismatches, 0) << colours.first;
}

TEST_F(LitFrameRenderTest, EachDisplayUpdateOfASparselySampledFrameFillsLikeAFullRecompute)
{
    // Large enough for the random stage to take several passes, so that empty pixels stay
    // empty while their nearest sampled pixels take more samples and new ones appear.
    // Tiled, the regions are buckets narrower than the image.
    constexpr std::uint64_t kSparseWidth = 160, kSparseHeight = 120;
    auto& region = dynamic_cast<Orvex::RegionRenderer&>(thread.GetRegionRenderer());
    thread.Start();
    int renders = 0;
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled" : "untiled");
        FullRecomputeCheck colours(region, kSparseWidth, kSparseHeight);
        auto check = thread.ConnectDisplayUpdate([&] { colours(); });
        Messages scene = LitScene();
        auto& image = dynamic_cast<I::ImageOptions&>(*scene[1]);
        image.width = kSparseWidth;
        image.height = kSparseHeight;
        dynamic_cast<I::TraceOptions&>(*scene[2]).tiled = tiled;
        Send(scene);
        ASSERT_TRUE(Await(finished, ++renders)) << log.Text();
        check.disconnect();
        EXPECT_GT(colours.recolouredUpdates, 0);
        EXPECT_GT(colours.movedUpdates, 0);
        EXPECT_EQ(colours.mismatches, 0) << colours.first;
    }
}

// What a finished render left: the batch lines of its log, each pixel's sample count and
// colours.
struct FinishedFrame {
    std::string batches;
    std::vector<std::size_t> samples;
    std::vector<Colour> display, floats;
};

FinishedFrame TakeFinishedFrame(Orvex::RegionRenderer& region, const std::string& renderLog)
{
    FinishedFrame frame;
    std::istringstream lines(renderLog);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Generated ", 0) == 0)
            frame.batches += line + "\n";
    region.ReadPixels([&] {
        const Orvex::Grid<Orvex::PixelSample>& pixels = region.GetFrameBuffer().GetPixels();
        for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i)
            frame.samples.push_back(pixels.Data()[i].samples.size());
        const Orvex::Grid<Colour>& display = region.GetDisplayColours();
        const Orvex::Grid<Colour>& floats = region.GetFloatColours();
        frame.display.assign(display.Data(), display.Data() + display.GetCellCount());
        frame.floats.assign(floats.Data(), floats.Data() + floats.GetCellCount());
    });
    return frame;
}

// A canvas that keeps nothing: its presence alone lets the sampler's diagnostics be shown.
class IdleCanvas final : public Orvex::Canvas::CanvasBase {
public:
    IdleCanvas() : CanvasBase(Colour(0.5f)) {}
    void Draw(Orvex::Canvas::DeviceContext&) override {}
    void SetImage(std::vector<std::uint32_t>&, const Orvex::Pixel::Region&) override {}
    void UpdateRegion(const std::vector<std::uint32_t>&, const Orvex::Pixel::Region&, const Orvex::Pixel::Region&) override
    {
    }
};

TEST_F(LitFrameRenderTest, StagesLeftUnmeasuredWithoutADisplayHandOutAndShowTheSame)
{
    Orvex::SetSeedOption(29);
    auto& region = dynamic_cast<Orvex::RegionRenderer&>(thread.GetRegionRenderer());
    int renders = 0;
    thread.Start();
    // One seeded render of the lit scene: its batch lines, each pixel's sample count and colour.
    const auto render = [&](float minimum, float maximum) {
        const std::size_t logged = log.Text().size();
        Messages scene = LitScene();
        auto& trace = dynamic_cast<I::TraceOptions&>(*scene[2]);
        trace.minSamples = minimum;
        trace.maxSamples = maximum;
        Send(scene);
        if (!Await(finished, ++renders))
            return FinishedFrame();
        return TakeFinishedFrame(region, log.Text().substr(logged));
    };
    struct Case {
        const char* what;
        float minimum;
        float maximum;
    };
    // A guided stage that hands out a sample per pixel whatever the contrast, then empty ones;
    // only empty stages; stages whose budgets follow the contrast.
    for (const Case& c : {Case{"minimum above maximum", 2.0f, 1.0f}, Case{"minimum at maximum", 2.0f, 2.0f},
                          Case{"contrast decides", 1.0f, 6.0f}}) {
        SCOPED_TRACE(c.what);
        const FinishedFrame unseen = render(c.minimum, c.maximum);
        // The main canvas is only referred to: the test keeps it.
        const auto canvas = std::make_shared<IdleCanvas>();
        Orvex::Canvas::SetMainCanvas(canvas);
        const FinishedFrame shown = render(c.minimum, c.maximum);
        Orvex::Canvas::SetMainCanvas(nullptr);
        ASSERT_FALSE(shown.display.empty()) << log.Text();
        EXPECT_EQ(unseen.batches, shown.batches);
        EXPECT_EQ(unseen.samples, shown.samples);
        ASSERT_EQ(unseen.display.size(), shown.display.size());
        int mismatches = 0;
        for (std::size_t i = 0; i < shown.display.size(); ++i)
            mismatches += Near(unseen.display[i], shown.display[i]) ? 0 : 1;
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(LitFrameRenderTest, ColoursLeftPendingByDisplayUpdatesComeOutAsEveryUpdateResolvingThem)
{
    Orvex::SetSeedOption(31);
    constexpr std::uint64_t kSparseWidth = 160, kSparseHeight = 120;
    auto& region = dynamic_cast<Orvex::RegionRenderer&>(thread.GetRegionRenderer());
    struct Result {
        FinishedFrame frame;
        // Display updates that left a sampled pixel flagged, its colour not taken.
        int staleUpdates = 0;
    };
    // Reads no Voronoi grid, which would stamp what the updates set aside.
    const auto stale = [&] {
        const Orvex::Grid<Orvex::PixelSample>& pixels = region.GetFrameBuffer().GetPixels();
        return std::any_of(pixels.Data(), pixels.Data() + pixels.GetCellCount(),
                           [](const Orvex::PixelSample& pixel) { return pixel.updated && !pixel.samples.empty(); });
    };
    int renders = 0;
    thread.Start();
    const auto render = [&](bool tiled, float minimum, float maximum) {
        const std::size_t logged = log.Text().size();
        Messages scene = LitScene();
        auto& image = dynamic_cast<I::ImageOptions&>(*scene[1]);
        image.width = kSparseWidth;
        image.height = kSparseHeight;
        auto& trace = dynamic_cast<I::TraceOptions&>(*scene[2]);
        trace.tiled = tiled;
        trace.minSamples = minimum;
        trace.maxSamples = maximum;
        Result result;
        auto check = thread.ConnectDisplayUpdate([&] { result.staleUpdates += stale() ? 1 : 0; });
        Send(scene);
        if (!Await(finished, ++renders))
            return result;
        check.disconnect();
        result.frame = TakeFinishedFrame(region, log.Text().substr(logged));
        return result;
    };
    struct Case {
        const char* what;
        bool tiled;
        float minimum, maximum;
    };
    // Stamps set aside until every pixel has its first sample, which come out as every pixel its
    // own centre; stamps set aside over part of the pixels, measured by a stage change and
    // stamped batch by batch; the same in buckets; a random stage that leaves most pixels empty.
    for (const Case& c : {Case{"one sample each", false, 1.0f, 1.0f}, Case{"refined", false, 1.0f, 6.0f},
                          Case{"refined in buckets", true, 1.0f, 6.0f}, Case{"sparse", false, 0.25f, 6.0f}}) {
        SCOPED_TRACE(c.what);
        region.SetColourReaders({});
        const Result resolved = render(c.tiled, c.minimum, c.maximum);
        // Set while the render thread waits for the next scene.
        region.SetColourReaders([] { return false; });
        const Result pending = render(c.tiled, c.minimum, c.maximum);
        const FinishedFrame &a = resolved.frame, &b = pending.frame;
        ASSERT_FALSE(b.display.empty()) << log.Text();
        EXPECT_EQ(resolved.staleUpdates, 0);
        EXPECT_GT(pending.staleUpdates, 0);
        // The stage changes measured the same contrast, so they handed out the same positions.
        EXPECT_EQ(a.batches, b.batches);
        EXPECT_EQ(a.samples, b.samples);
        ASSERT_EQ(a.display.size(), b.display.size());
        int mismatches = 0;
        for (std::size_t i = 0; i < a.display.size(); ++i)
            mismatches += Near(a.display[i], b.display[i]) && Near(a.floats[i], b.floats[i]) ? 0 : 1;
        EXPECT_EQ(mismatches, 0);
    }
    region.SetColourReaders({});
}

} // namespace
} // namespace RenderTest
