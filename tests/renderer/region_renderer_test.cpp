#include "RenderThreadHarness.h"

#include "RegionRendererSetup.h"
#include "interface/commands/OptionMessages.h"
#include "output/Image.h"
#include "output/ImageMetadata.h"
#include "platform/ScratchFolder.h"
#include "renderer/ProgressReporter.h"
#include "renderer/RegionRenderer.h"

#include <filesystem>

namespace RenderTest {
namespace {

// The real region renderer behind a started render thread.
class RegionRendererTest : public ::testing::Test {
protected:
    RegionRendererTest()
    {
        test::SetUpRegionRendering();
        Orvex::CreateRenderSettings(Orvex::GetRenderSettings());
        Orvex::ClearPendingImageSave();
        Orvex::GetInvalidationAccumulator()->TakeAll();
        errorConnection = thread.ConnectError([](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "render loop ended: " << e.what();
            }
        });
    }
    ~RegionRendererTest() override
    {
        thread.RequestExit();
        EXPECT_TRUE(thread.Join());
        Orvex::GetGlobalScene().Clear();
        Orvex::ClearActiveCamera();
        Orvex::SetSceneCommitted(false);
        Orvex::SetSkipWait(false);
    }

    void Send(const Messages& messages)
    {
        Orvex::ChangeList list;
        for (const Message& message : messages)
            list.Add(message);
        thread.SubmitChanges(list);
    }

    static Messages SizedScene(std::uint16_t width, std::uint16_t height)
    {
        auto image = std::make_shared<I::ImageOptions>();
        image->width = width;
        image->height = height;
        return Messages{Make<I::ClearScene>(), image} + Messages{At<I::Camera>(20), Parent(0, 20),
                                                               At<I::SetActiveCamera>(20), Make<I::Commit>()};
    }

    // The key's values as read back from the file's metadata packet.
    static std::vector<std::string> Metadata(const std::wstring& file, const std::string& key)
    {
        const Image image(file, nullptr);
        std::vector<std::string> texts;
        if (const ImageMetadata::Values* values = image.GetMetadata().Find(key))
            for (const ImageMetadataValue& value : *values)
                texts.push_back(MetadataValueText(value));
        return texts;
    }
    using Texts = std::vector<std::string>;

    testing_support::LogCapture log;
    testing_support::ScratchFolder folder;
    RenderThread thread;
    boost::signals2::scoped_connection errorConnection;
};

TEST_F(RegionRendererTest, RendersAndSavesTheImageWithItsHistory)
{
    const std::wstring file = (folder / "first.png").wstring();
    thread.Start();
    Send(SizedScene(32, 24) + Messages{Save(file, true, true)});
    ASSERT_TRUE(thread.Join());
    ASSERT_TRUE(std::filesystem::exists(folder / "first.png")) << log.Text();
    const Image image(file, nullptr);
    EXPECT_EQ(image.GetWidth(), 32u);
    EXPECT_EQ(image.GetHeight(), 24u);
    // The loading pass adds nothing; samples were traced.
    EXPECT_EQ(Metadata(file, "History"), (Texts{"0"}));
    const auto samples = Metadata(file, "fbsamples");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_GE(std::stoi(samples[0]), 32 * 24);
    EXPECT_EQ(Metadata(file, "Region"), (Texts{"0", "0", "32", "24"}));
    EXPECT_TRUE(log.WaitFor("status: Saved image to file: ") || log.Text().find("RenderTime: ") != std::string::npos);
}

TEST_F(RegionRendererTest, EachSaveTakesTheHistoryAndTheSampleCount)
{
    std::atomic<int> finished{0};
    auto listener = thread.ConnectRenderFinished([&] { ++finished; });
    thread.Start();
    Send(SizedScene(16, 16));
    for (int i = 0; i < 1000 && finished == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(finished, 0);
    Orvex::RegionRendering& region = thread.GetRegionRenderer();
    Orvex::GetInvalidationAccumulator()->Add(Orvex::SceneChangeInvalidation::DisplayChanged);
    const std::wstring first = (folder / "a.png").wstring(), second = (folder / "b.png").wstring();
    ASSERT_TRUE(region.SaveFramebuffer(first, true));
    ASSERT_TRUE(region.SaveFramebuffer(second, false));
    EXPECT_EQ(Metadata(first, "History"), (Texts{"4"}));
    EXPECT_EQ(Metadata(second, "History"), (Texts{"0"}));
    EXPECT_EQ(Metadata(second, "fbsamples"), (Texts{"0"}));
    // The failure of a save is its answer; the history is consumed all the same.
    Orvex::GetInvalidationAccumulator()->Add(Orvex::SceneChangeInvalidation::SceneChanged);
    EXPECT_FALSE(region.SaveFramebuffer((folder / "c.unknown").wstring(), false));
    EXPECT_EQ(Orvex::GetInvalidationAccumulator()->TakeAll().GetBits(), 0);
}

TEST(RegionRendererBatchTest, TheBatchGrowsByAFifthUpToItsCeiling)
{
    Orvex::CreateRenderSettings(Orvex::GetRenderSettings());
    Orvex::RegionRenderer region(nullptr);
    EXPECT_EQ(region.GetBatchSize(), 200u);
    region.DistributeSamples(8, 8);
    region.RestartSampling();
    std::vector<std::uint64_t> sizes{region.GetBatchSize()};
    for (int i = 0; i < 5; ++i) {
        region.UpdateDisplay();
        sizes.push_back(region.GetBatchSize());
    }
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{500, 600, 720, 864, 1036, 1243}));
    for (int i = 0; i < 60; ++i)
        region.UpdateDisplay();
    EXPECT_EQ(region.GetBatchSize(), 250000u);
}

TEST(RegionRendererProgressTest, EachDisplayUpdateClosesWithTwoCompletedLines)
{
    test::SetUpRegionRendering();
    Orvex::CreateRenderSettings(Orvex::GetRenderSettings());
    std::vector<std::wstring> texts;
    const boost::posix_time::ptime now(boost::gregorian::date(2026, 12, 16));
    Orvex::ProgressReporter progress([&](const std::wstring& text) { texts.push_back(text); }, [now] { return now; });
    Orvex::RegionRenderer region(&progress);
    region.DistributeSamples(8, 8);
    region.RestartSampling();
    for (int update = 0; update < 2; ++update) {
        texts.clear();
        region.UpdateDisplay();
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"Updating pixels", L"Updating pixels completed in 0 seconds",
                                                    L"Updating pixels completed in 0 seconds"}))
            << "update " << update;
    }
}

TEST(RegionRendererBatchTest, TheMemoryLimitFollowsTheOptionAndTheTraceOptions)
{
    Orvex::RenderSettings& settings = Orvex::GetRenderSettings();
    Orvex::CreateRenderSettings(settings);
    Orvex::RegionRenderer region(nullptr);
    region.SetMemoryLimit(64);
    EXPECT_EQ(region.GetMemoryLimit(), std::optional<std::uint64_t>(64u << 20));
    I::TraceOptions trace;
    trace.sampleMemoryMode = 2;
    trace.meltAllocation = 3;
    settings.SetTraceOptions(trace);
    region.SetMemoryLimit(std::nullopt);
    EXPECT_EQ(region.GetMemoryLimit(), std::optional<std::uint64_t>(3u << 20));
    trace.sampleMemoryMode = 1;
    settings.SetTraceOptions(trace);
    region.SetMemoryLimit(std::nullopt);
    EXPECT_EQ(region.GetMemoryLimit(), std::nullopt);
    trace.autoUpdate = false;
    settings.SetTraceOptions(trace);
    region.SetMemoryLimit(64);
    EXPECT_EQ(region.GetMemoryLimit(), std::optional<std::uint64_t>(0));
}

} // namespace
} // namespace RenderTest
