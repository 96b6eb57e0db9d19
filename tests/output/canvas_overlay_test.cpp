/*
 * Tests the picture laid over the canvas, with its top-right and bottom-left buttons: where they
 * sit, which pixel a window point hits, how they blend and how the mouse works them. SetOverlay
 * hands over the images, and the canvas derives the rectangles from their sizes. MouseHandler
 * turns moves and presses into changes of the shown button image, and on release calls a hook or
 * hides the overlay. The mouse tests build on the same fixture and record those hooks.
 */
#include "output/Image.h"
#include "output/canvas/MouseHandler.h"
#include "output/canvas/SoftCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace Orvex::Canvas;
using Orvex::Colour;
using Orvex::Pixel::Position;

// A picture of one colour, so a blended result depends on which layers cover a point and not on
// the exact pixel.
std::shared_ptr<Image> Solid(std::uint32_t width, std::uint32_t height, const Colour& colour)
{
    auto image = std::make_shared<Image>(width, height);
    for (Colour& pixel : image->GetPixels())
        pixel = colour;
    return image;
}

// Half-transparent, so what lies below the picture shows through, whereas the opaque green of the
// buttons covers it.
constexpr Colour kRed(1.0f, 0.0f, 0.0f, 0.5f);
constexpr Colour kGreen(0.0f, 1.0f, 0.0f, 1.0f);

// A 200 x 100 window with a 100 x 40 picture 10 pixels above its bottom edge: the picture
// covers [50, 150) x [50, 90), its top-right button [130, 150) x [50, 60), its bottom-left
// button [50, 80) x [80, 90).
struct OverlayFixture : ::testing::Test {
    OverlayFixture()
    {
        canvas->SetWindowRect({0, 0, 200, 100});
        set.picture = Solid(100, 40, kRed);
        // The picture's place follows from these sizes: left is (200 - 100) / 2 = 50 and top is
        // 100 - 10 - 40 = 50.
        set.bottomMargin = 10;
        set.topRightNormal = Solid(20, 10, kGreen);
        // The three states look the same but are separate images, so the tests tell them apart by
        // pointer.
        set.topRightPressed = Solid(20, 10, kGreen);
        set.topRightHover = Solid(20, 10, kGreen);
        set.bottomLeftNormal = Solid(30, 10, kGreen);
        set.bottomLeftPressed = Solid(30, 10, kGreen);
        set.bottomLeftHover = Solid(30, 10, kGreen);
        canvas->SetOverlay(set);
    }

    // Shared, because the mouse handler built on this fixture is given the same canvas.
    std::shared_ptr<SoftCanvas> canvas = std::make_shared<SoftCanvas>(Colour(0.5f));
    OverlaySet set;
};

TEST_F(OverlayFixture, TheHandOverShowsBothButtonsInTheirNormalState)
{
    EXPECT_EQ(canvas->GetCurrentTopRightButton(), set.topRightNormal);
    EXPECT_EQ(canvas->GetCurrentBottomLeftButton(), set.bottomLeftNormal);
    EXPECT_EQ(canvas->OverlayRect(), (WindowRect{50, 50, 150, 90}));
    EXPECT_EQ(canvas->TopRightButtonRect(), (WindowRect{130, 50, 150, 60}));
    EXPECT_EQ(canvas->BottomLeftButtonRect(), (WindowRect{50, 80, 80, 90}));
}

struct HitCase {
    WindowPoint point;
    // Positions count from the top-left corner of the picture or button itself; an empty one means
    // the point misses it.
    std::optional<Position> picture, topRight, bottomLeft;
};

TEST_F(OverlayFixture, HitsNameThePixelOfWhatIsUnderThePoint)
{
    const HitCase cases[] = {
        {{49, 60}, std::nullopt, std::nullopt, std::nullopt},
        {{50, 50}, Position{0, 0}, std::nullopt, std::nullopt},
        {{149, 89}, Position{99, 39}, std::nullopt, std::nullopt},
        {{150, 60}, std::nullopt, std::nullopt, std::nullopt},
        {{100, 90}, std::nullopt, std::nullopt, std::nullopt},
        {{140, 55}, Position{90, 5}, Position{10, 5}, std::nullopt},
        {{55, 85}, Position{5, 35}, std::nullopt, Position{5, 5}},
        {{100, 70}, Position{50, 20}, std::nullopt, std::nullopt},
    };
    // Left and top edges belong to a rectangle, right and bottom ones do not: x = 149 hits and x =
    // 150 misses. A button lies on the picture, so a point there hits both: (140, 55) is picture
    // pixel (90, 5) and button pixel (140 - 130, 55 - 50) = (10, 5).
    for (const HitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(canvas->HitOverlay(c.point), c.picture);
        EXPECT_EQ(canvas->HitTopRightButton(c.point), c.topRight);
        EXPECT_EQ(canvas->HitBottomLeftButton(c.point), c.bottomLeft);
    }
    // Once hidden, the overlay can be neither hit nor blended, although its images were not taken
    // away.
    canvas->HideOverlay();
    EXPECT_FALSE(canvas->HitOverlay({100, 70}));
    EXPECT_FALSE(canvas->HitTopRightButton({140, 55}));
    EXPECT_FALSE(canvas->BlendOverlay({100, 70}, Colour(0.0f)));
}

TEST(OverlayLayoutTest, PicturesLargerThanTheWindowAreCut)
{
    struct Case {
        const char* name;
        std::uint32_t pictureWidth, pictureHeight;
        WindowPoint point;
        std::optional<Position> pixel;
    };
    // With no margin the picture's bottom row is the window's. A width of 300 in 200 loses 50
    // columns on each side, so x = 0 shows column 50; a height of 150 in 100 loses its top 50
    // rows, so y = 0 shows row 50.
    const Case cases[] = {
        {"wider: cut equally left and right", 300, 20, {0, 90}, Position{50, 10}},
        {"taller: the top rows are cut", 100, 150, {50, 0}, Position{0, 50}},
        // The odd window's last column has no picture column under it.
        {"one narrower than an odd window", 200, 20, {200, 90}, std::nullopt},
        {"one narrower than an odd window, last column", 200, 20, {199, 90}, Position{199, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftCanvas canvas(Colour(0.5f));
        // The name decides the window width: cases starting with "o" get 201, so renaming a case
        // can change what it tests. There (201 - 200) / 2 rounds down to 0, which leaves column
        // 200 bare.
        canvas.SetWindowRect({0, 0, c.name[0] == 'o' ? 201 : 200, 100});
        OverlaySet set;
        set.picture = Solid(c.pictureWidth, c.pictureHeight, kRed);
        canvas.SetOverlay(set);
        EXPECT_EQ(canvas.HitOverlay(c.point), c.pixel);
        // Hit test and blending must agree on what the picture covers.
        EXPECT_EQ(canvas.BlendOverlay(c.point, Colour(0.0f)).has_value(), c.pixel.has_value());
    }
}

TEST_F(OverlayFixture, BlendingLaysThePictureAndThenAButtonOverTheColour)
{
    const Colour blue(0.0f, 0.0f, 1.0f, 0.2f);
    // No value means that the overlay leaves this point alone and the colour below stands.
    EXPECT_EQ(canvas->BlendOverlay({10, 10}, blue), std::nullopt);
    // Half-transparent red over blue; the alpha is the larger of the two.
    EXPECT_EQ(canvas->BlendOverlay({100, 70}, blue), Colour(0.5f, 0.0f, 0.5f, 0.5f));
    EXPECT_EQ(canvas->BlendOverlay({140, 55}, blue), kGreen);
    EXPECT_EQ(canvas->BlendOverlay({55, 85}, blue), kGreen);
    // Without its normal image the button is gone: the picture shows in its place and the point no
    // longer hits a button.
    set.bottomLeftNormal.reset();
    canvas->SetOverlay(set);
    EXPECT_EQ(canvas->BlendOverlay({55, 85}, blue), Colour(0.5f, 0.0f, 0.5f, 0.5f));
    EXPECT_FALSE(canvas->HitBottomLeftButton({55, 85}));
}

// Records what the overlay's clicks lead to.
class RecordingHandler final : public MouseHandler {
public:
    using MouseHandler::MouseHandler;
    std::vector<std::uint32_t> overlayClicks;
    int bottomLeftActions = 0;
    std::vector<Position> imageClicks;

protected:
    // The flags are kept as well as the call, so a test can see that those of the button release
    // are passed on.
    void OnOverlayClicked(std::uint32_t flags) override { overlayClicks.push_back(flags); }
    void OnBottomLeftButton() override { ++bottomLeftActions; }
    void OnImageClicked(const Position& pixel) override { imageClicks.push_back(pixel); }
};

struct MouseFixture : OverlayFixture {
    MouseFixture()
    {
        // A 100 x 50 image at 100 %, at [50, 150) x [25, 75).
        canvas->SetImageSize(100, 50);
    }
    // A whole click. The release carries no position, so the move before it decides where the
    // button is let go; the first move puts the cursor in place before the press.
    void Click(WindowPoint down, WindowPoint up, std::uint32_t flags = 0)
    {
        handler.OnMouseMove(down);
        handler.OnLButtonDown(down);
        handler.OnMouseMove(up);
        handler.OnLButtonUp(flags);
    }
    // The canvas comes from the base fixture, which is built first, so it exists when the handler
    // is made.
    RecordingHandler handler{canvas};
};

TEST_F(MouseFixture, HoveringAndPressingSwapTheButtonImages)
{
    // The result tells whether a button image changed: true on entering the button, false for a
    // move within it.
    EXPECT_TRUE(handler.OnMouseMove({140, 55}));
    EXPECT_EQ(canvas->GetCurrentTopRightButton(), set.topRightHover);
    EXPECT_FALSE(handler.OnMouseMove({141, 55}));
    handler.OnLButtonDown({141, 55});
    EXPECT_EQ(canvas->GetCurrentTopRightButton(), set.topRightPressed);
    // Held down, the button shows pressed only while the cursor stays over it.
    EXPECT_TRUE(handler.OnMouseMove({100, 70}));
    EXPECT_EQ(canvas->GetCurrentTopRightButton(), set.topRightNormal);
    EXPECT_TRUE(handler.OnMouseMove({142, 56}));
    EXPECT_EQ(canvas->GetCurrentTopRightButton(), set.topRightPressed);
    // The other button lights up under the cursor meanwhile.
    EXPECT_TRUE(handler.OnMouseMove({60, 85}));
    EXPECT_EQ(canvas->GetCurrentTopRightButton(), set.topRightNormal);
    // The top-right button is still held, so the other one shows its hover image and not its
    // pressed one.
    EXPECT_EQ(canvas->GetCurrentBottomLeftButton(), set.bottomLeftHover);
}

TEST_F(MouseFixture, TheTopRightButtonHidesTheOverlayOnlyWhenReleasedOverIt)
{
    // Pressing on the button and letting go elsewhere cancels the click, so the overlay stays.
    Click({140, 55}, {100, 70});
    EXPECT_TRUE(canvas->IsOverlayShown());
    // Another pixel of the same button is enough; press and release need not be at the same point.
    Click({140, 55}, {145, 58});
    EXPECT_FALSE(canvas->IsOverlayShown());
    EXPECT_EQ(handler.bottomLeftActions, 0);
    // The button takes the click for itself, although the picture lies under it.
    EXPECT_TRUE(handler.overlayClicks.empty());
}

TEST_F(MouseFixture, TheBottomLeftButtonActsOnceWhenReleasedOverIt)
{
    Click({55, 85}, {100, 70});
    EXPECT_EQ(handler.bottomLeftActions, 0);
    EXPECT_TRUE(canvas->IsOverlayShown());
    Click({55, 85}, {60, 88});
    EXPECT_EQ(handler.bottomLeftActions, 1);
    // Acting also hides the overlay, and the button goes back to its normal image.
    EXPECT_FALSE(canvas->IsOverlayShown());
    EXPECT_EQ(canvas->GetCurrentBottomLeftButton(), set.bottomLeftNormal);
    EXPECT_TRUE(handler.overlayClicks.empty());
    EXPECT_TRUE(handler.imageClicks.empty());
}

TEST_F(MouseFixture, ClicksOnThePictureTheImageAndTheBackground)
{
    // The picture lies over the image there: a click on it is the overlay's, with its flags.
    Click({100, 70}, {100, 70}, 9);
    EXPECT_EQ(handler.overlayClicks, std::vector<std::uint32_t>{9});
    Click({60, 30}, {60, 30});
    // Here the image is free, as the picture starts at y = 50: window point (60, 30) is image
    // pixel (60 - 50, 30 - 25) = (10, 5).
    EXPECT_EQ(handler.imageClicks, std::vector<Position>{Position(10, 5)});
    // A click beside both image and picture reaches neither hook, so the counts stay as they were.
    Click({10, 10}, {10, 10});
    EXPECT_EQ(handler.imageClicks.size(), 1u);
    EXPECT_EQ(handler.overlayClicks.size(), 1u);
    // With the overlay gone the same point is on the image.
    canvas->HideOverlay();
    Click({100, 70}, {100, 70});
    EXPECT_EQ(handler.imageClicks.back(), Position(50, 45));
    EXPECT_EQ(handler.overlayClicks.size(), 1u);
}

} // namespace
