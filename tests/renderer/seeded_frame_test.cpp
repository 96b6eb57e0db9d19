// A render with a seed saves the image it saved before its passes traced positions in pixel
// order and its display updates added only new samples. Its own executable: the jitter table
// is drawn once, at the first render of a process, so the render must be the process's first.
#include "LitFrameRender.h"
#include "SeededFrameFixture.h"

#include "output/Image.h"

#include <cmath>
#include <string>
#include <vector>

namespace RenderTest {
namespace {

using Orvex::Colour;

// The 8-bit channels of the image a render of the lit scene saves.
std::vector<long> SavedChannels(const std::wstring& file)
{
    const Image image(file, nullptr);
    std::vector<long> channels;
    if (image.GetWidth() != LitFrameRenderTest::kWidth || image.GetHeight() != LitFrameRenderTest::kHeight)
        return channels;
    for (const Colour& c : image.GetPixels())
        for (const float channel : {c.r, c.g, c.b})
            channels.push_back(std::lround(channel * 255.0f));
    return channels;
}

TEST_F(LitFrameRenderTest, EverySeededRenderSavesTheReferenceImage)
{
    Orvex::SetSeedOption(7u);
    thread.Start();
    for (int render = 1; render <= 2; ++render) {
        const std::wstring file = (folder / ("seeded" + std::to_string(render) + ".png")).wstring();
        Send(LitScene() + Messages{Save(file, true)});
        ASSERT_TRUE(Await(saved, render)) << log.Text();
        const std::vector<long> channels = SavedChannels(file);
        ASSERT_EQ(channels.size(), std::size(test::kSeededFrame));
        // Another summation order may round a channel to the next of its 256 steps.
        int differing = 0;
        std::string first;
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (std::abs(channels[i] - long{test::kSeededFrame[i]}) > 1 && differing++ == 0)
                first = "channel " + std::to_string(i) + ": " + std::to_string(channels[i]) + " against " +
                        std::to_string(test::kSeededFrame[i]);
        EXPECT_EQ(differing, 0) << "render " << render << ", " << first;
    }
}

} // namespace
} // namespace RenderTest
