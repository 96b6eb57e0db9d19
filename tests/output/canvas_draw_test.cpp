/*
 * Checks what a SoftCanvas paints and how it keeps its pixels. Images come in through SetImage,
 * UpdateRegion or SetStartupImage as packed words; Draw then lays background, zoomed image and
 * overlay into a device context's buffer and presents it. A recording context stands in for the
 * window, so the tests compare whole frames word by word. The last test draws while another thread
 * replaces the image.
 */
#include "output/Image.h"
#include "output/canvas/PackColour.h"
#include "output/canvas/SoftCanvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace Orvex::Canvas;
using Orvex::Colour;
using Orvex::Pixel::Region;
using Words = std::vector<std::uint32_t>;

// Opaque mid grey, the packed form of the 0.5 background used here: 0.5 x 256 = 128 = 0x80.
constexpr std::uint32_t kBackground = 0xFF808080u;

class RecordingContext final : public DeviceContext {
public:
    // The canvas draws straight into this member, so the frame can still be read after Draw
    // returns.
    Words& GetBuffer() override { return buffer; }
    void Present(std::uint32_t width, std::uint32_t height) override
    {
        ++presents;
        presentedWidth = width;
        presentedHeight = height;
    }
    Words buffer;
    int presents = 0;
    std::uint32_t presentedWidth = 0, presentedHeight = 0;
};

// Draws one frame and returns its words, row by row from the top. It also checks that the frame
// was presented exactly once, at the window's size.
Words Drawn(SoftCanvas& canvas)
{
    RecordingContext context;
    canvas.Draw(context);
    EXPECT_EQ(context.presents, 1);
    EXPECT_EQ(context.presentedWidth, canvas.GetWindowWidth());
    EXPECT_EQ(context.presentedHeight, canvas.GetWindowHeight());
    EXPECT_EQ(context.buffer.size(), std::size_t{canvas.GetWindowWidth()} * canvas.GetWindowHeight());
    return context.buffer;
}

TEST(CanvasPackingTest, ChannelsAreTruncatedAfterScalingBy256)
{
    struct Case {
        Colour colour;
        std::uint32_t word;
    };
    // Alpha sits in the top byte, then red, green and blue. 0.25 becomes 64 = 0x40, 0.999 becomes
    // 255.7 and so 0xFF, and 0.0039 becomes 0.998 and so 0. Values outside the range are clamped,
    // which also keeps 1.0 from reaching 256.
    const Case cases[] = {
        {Colour(0.5f, 0.5f, 0.5f, 1.0f), kBackground},
        {Colour(1.0f, 0.25f, 0.999f, 0.0f), 0x00FF40FFu},
        {Colour(-1.0f, 2.0f, 0.0039f, 0.5f), 0x8000FF00u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackColour(c.colour), c.word) << std::hex << c.word;
    // Unpacking divides by 255 and not 256, so 0xFF comes back as exactly 1 and 0x33 as 51 / 255 =
    // 0.2.
    const Colour unpacked = UnpackColour(0x80FF0033u);
    EXPECT_FLOAT_EQ(unpacked.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(unpacked.r, 1.0f);
    EXPECT_FLOAT_EQ(unpacked.g, 0.0f);
    EXPECT_FLOAT_EQ(unpacked.b, 51.0f / 255.0f);
}

TEST(CanvasDrawTest, ImagePixelsAreDrawnOpaqueOverTheBackground)
{
    SoftCanvas canvas(Colour(0.5f, 0.5f, 0.5f, 0.0f)); // the background is opaque whatever its alpha
    canvas.SetWindowRect({0, 0, 6, 4});
    // The alpha bytes differ on purpose: the image replaces the background whatever they hold, and
    // each drawn word gets 0xFF there.
    Words pixels{0x00112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu};
    // The image is centred: (6 - 2) / 2 = 2 columns and (4 - 2) / 2 = 1 row of background are left
    // on each side.
    canvas.SetImage(pixels, Region(0, 0, 2, 2));
    const std::uint32_t B = kBackground;
    const Words expected{
        B, B, B,           B,           B, B, //
        B, B, 0xFF112233u, 0xFF445566u, B, B, //
        B, B, 0xFF778899u, 0xFFAABBCCu, B, B, //
        B, B, B,           B,           B, B,
    };
    EXPECT_EQ(Drawn(canvas), expected);
}

TEST(CanvasDrawTest, AtTwiceTheSizeEachPixelCoversFourWindowPixels)
{
    SoftCanvas canvas(Colour(0.5f));
    canvas.SetWindowRect({0, 0, 8, 6});
    Words pixels{1, 2, 3, 4};
    canvas.SetImage(pixels, Region(0, 0, 2, 2));
    // Zooms in steps up to index 42, which is a zoom of 2. The fixed point is the window's centre,
    // so the image stays centred and covers 4 x 4 window pixels.
    while (canvas.GetZoomIndex() < 42)
        canvas.ZoomInAt({0, 0, 8, 6}, {4, 3});
    ASSERT_FLOAT_EQ(canvas.GetZoom(), 2.0f);
    const std::uint32_t B = kBackground, O = 0xFF000000u;
    const Words expected{
        B, B, B,     B,     B,     B,     B, B, //
        B, B, O | 1, O | 1, O | 2, O | 2, B, B, //
        B, B, O | 1, O | 1, O | 2, O | 2, B, B, //
        B, B, O | 3, O | 3, O | 4, O | 4, B, B, //
        B, B, O | 3, O | 3, O | 4, O | 4, B, B, //
        B, B, B,     B,     B,     B,     B, B,
    };
    EXPECT_EQ(Drawn(canvas), expected);
}

TEST(CanvasDrawTest, MissingPixelsDrawTheBackground)
{
    SoftCanvas canvas(Colour(0.5f));
    canvas.SetWindowRect({0, 0, 2, 2});
    // Sets a size without giving pixels, so there is an area to draw but nothing to fill it with.
    canvas.SetImageSize(2, 2);
    EXPECT_EQ(Drawn(canvas), Words(4, kBackground));
    // Fewer pixels than the image size: the rest stays background.
    Words short_{7, 7, 7};
    canvas.SetImage(short_, Region(0, 0, 2, 2));
    EXPECT_EQ(Drawn(canvas), (Words{0xFF000007u, 0xFF000007u, 0xFF000007u, kBackground}));
}

TEST(CanvasDrawTest, TheOverlayIsBlendedOverWhatLiesBelow)
{
    SoftCanvas canvas(Colour(0.5f));
    canvas.SetWindowRect({0, 0, 4, 2});
    OverlaySet set;
    // No margin is set, so the picture rests on the window's last row, in the middle two of four
    // columns.
    set.picture = std::make_shared<Image>(2, 1);
    set.picture->GetPixels() = {Colour(1.0f, 0.0f, 0.0f, 1.0f), Colour(1.0f, 0.0f, 0.0f, 0.5f)};
    canvas.SetOverlay(set);
    // The picture sits centred on the bottom row; half red over 0x80 grey gives 0xC0, 0x40.
    const std::uint32_t B = kBackground;
    EXPECT_EQ(Drawn(canvas), (Words{B, B, B, B, B, 0xFFFF0000u, 0xFFC04040u, B}));
    // Hiding the overlay brings back the plain background on the next Draw.
    canvas.HideOverlay();
    EXPECT_EQ(Drawn(canvas), Words(8, B));
}

TEST(CanvasImageTest, SetImageSwapsThePixelsWithTheCaller)
{
    SoftCanvas canvas(Colour(0.5f));
    Words first{1, 2, 3, 4};
    canvas.SetImage(first, Region(0, 0, 2, 2));
    // The canvas held no pixels before, so the caller gets an empty list back.
    EXPECT_TRUE(first.empty());
    Words second{5, 6, 7, 8};
    canvas.SetImage(second, Region(0, 0, 2, 2));
    // The caller receives the previous image's words, so no pixels are copied and the old storage
    // can be used again.
    EXPECT_EQ(second, (Words{1, 2, 3, 4}));
    EXPECT_EQ(canvas.GetPixels(), (Words{5, 6, 7, 8}));
    EXPECT_EQ(canvas.GetImageWidth(), 2u);
    EXPECT_EQ(canvas.GetImageHeight(), 2u);
}

TEST(CanvasImageTest, UpdateRegionSizesTheImageAndCopiesTheSubRegion)
{
    SoftCanvas canvas(Colour(0.5f));
    // Regions are left, top, right, bottom, with right and bottom excluded. The first is the place
    // of the words, the second the whole image. Pixel (1, 1) of a 4-wide image is word 1 x 4 + 1 =
    // 5, so the two words land at 5 and 6.
    canvas.UpdateRegion({1, 2}, Region(1, 1, 3, 2), Region(0, 0, 4, 3));
    EXPECT_EQ(canvas.GetImageWidth(), 4u);
    EXPECT_EQ(canvas.GetImageHeight(), 3u);
    EXPECT_EQ(canvas.GetPixels(), (Words{0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0}));
    // A later update keeps what lies outside its sub region.
    canvas.UpdateRegion({5, 6, 7, 8}, Region(2, 1, 4, 3), Region(0, 0, 4, 3));
    EXPECT_EQ(canvas.GetPixels(), (Words{0, 0, 0, 0, 0, 1, 5, 6, 0, 0, 7, 8}));
    // A sub region reaching past the image, or more of it than the words hold, copies only
    // what is both inside and given.
    canvas.UpdateRegion({9, 9, 9, 9}, Region(3, 2, 5, 4), Region(0, 0, 4, 3));
    EXPECT_EQ(canvas.GetPixels(), (Words{0, 0, 0, 0, 0, 1, 5, 6, 0, 0, 7, 9}));
    // Three words for four pixels: words 0, 1 and 4 are written, and word 5 keeps its 1.
    canvas.UpdateRegion({3, 3, 3}, Region(0, 0, 2, 2), Region(0, 0, 4, 3));
    EXPECT_EQ(canvas.GetPixels(), (Words{3, 3, 0, 0, 3, 1, 5, 6, 0, 0, 7, 9}));
    // A smaller image size cuts the list to two words without clearing it, so the 3 from the
    // update before remains in word 1.
    canvas.UpdateRegion({4}, Region(0, 0, 1, 1), Region(0, 0, 2, 1));
    EXPECT_EQ(canvas.GetPixels(), (Words{4, 3}));
}

// A start-up picture that arrives after a render drew must not cover the render's image: a
// small render can finish before the picture's fetch does.
TEST(CanvasImageTest, TheStartupPictureShowsOnlyUntilARenderDraws)
{
    SoftCanvas canvas(Colour(0.5f));
    Words picture{1, 2, 3, 4};
    EXPECT_TRUE(canvas.SetStartupImage(picture, Region(0, 0, 2, 2)));
    EXPECT_EQ(canvas.GetPixels(), (Words{1, 2, 3, 4}));
    // From here on start-up pictures are refused. The mark is set before the render's first image
    // arrives.
    canvas.MarkRendered();
    Words render{5, 6};
    canvas.SetImage(render, Region(0, 0, 2, 1));
    Words late{7, 7, 7, 7};
    // A refused picture changes neither the pixels nor the image size.
    EXPECT_FALSE(canvas.SetStartupImage(late, Region(0, 0, 2, 2)));
    EXPECT_EQ(canvas.GetPixels(), (Words{5, 6}));
    EXPECT_EQ(canvas.GetImageWidth(), 2u);
    EXPECT_EQ(canvas.GetImageHeight(), 1u);
}

TEST(CanvasImageTest, TheRenderThreadReplacesPixelsWhileTheWindowDraws)
{
    const auto canvas = std::make_shared<SoftCanvas>(Colour(0.5f));
    canvas->SetWindowRect({0, 0, 64, 48});
    std::atomic<bool> done{false};
    std::thread render([&] {
        for (std::uint32_t i = 0; i < 300; ++i) {
            // The sizes lie on both sides of the 64 x 48 window and change from one image to the
            // next, so a Draw that mixed the size of one image with the pixels of another would
            // read the wrong words.
            const std::uint32_t width = i % 2 == 0 ? 80 : 30, height = i % 3 == 0 ? 20 : 60;
            Words pixels(std::size_t{width} * height, i);
            if (i % 5 == 0)
                canvas->UpdateRegion(pixels, Region(0, 0, width, height), Region(0, 0, width, height));
            else
                canvas->SetImage(pixels, Region(0, 0, width, height));
        }
        done = true;
    });
    int draws = 0;
    bool opaque = true;
    // The second condition makes sure of at least one frame, even if the other thread finishes
    // first.
    while (!done || draws == 0) {
        RecordingContext context;
        canvas->Draw(context);
        canvas->ZoomInAt({0, 0, 64, 48}, {draws % 64, 10});
        // Returning to the fitted view now and then keeps the zoom from just climbing, so frames
        // are drawn at many scales.
        if (draws % 7 == 0)
            canvas->FitToWindow();
        // Which image a frame shows depends on timing, but each word must be opaque. The result is
        // gathered in one flag and checked once after the loop.
        for (const std::uint32_t word : context.buffer)
            opaque = opaque && (word >> 24) == 0xFFu;
        ++draws;
    }
    // The thread uses locals by reference, so it has to end before they go out of scope.
    render.join();
    EXPECT_TRUE(opaque);
}

} // namespace
