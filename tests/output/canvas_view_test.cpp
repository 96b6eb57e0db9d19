#include "interface/LogCapture.h"
#include "output/canvas/SoftCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

using Orvex::Canvas::SoftCanvas;
using Orvex::Canvas::WindowPoint;
using Orvex::Canvas::WindowRect;
using Orvex::Pixel::Position;
using Orvex::Pixel::Region;

constexpr Orvex::Colour kGrey(0.5f, 0.5f, 0.5f, 1.0f);

struct Sizes {
    std::uint32_t imageWidth, imageHeight, windowWidth, windowHeight;
};

// A canvas fitted to its window, as a new image arrives in an open view.
void Fit(SoftCanvas& canvas, const Sizes& s)
{
    canvas.SetWindowRect({0, 0, static_cast<std::int32_t>(s.windowWidth), static_cast<std::int32_t>(s.windowHeight)});
    canvas.SetImageSize(s.imageWidth, s.imageHeight);
}

// How far the pan can go each way: a long drag right and up, then one left and down.
struct PanRange {
    float right, up, left, down;
};

PanRange DragToLimits(SoftCanvas& canvas)
{
    PanRange range{};
    canvas.Drag(true, 0.0f, 0.0f);
    canvas.Drag(true, 1.0e6f, -1.0e6f);
    range.right = canvas.GetPanX();
    range.up = canvas.GetPanY();
    canvas.Drag(true, -1.0e6f, 1.0e6f);
    range.left = canvas.GetPanX();
    range.down = canvas.GetPanY();
    canvas.Drag(false, 0.0f, 0.0f);
    return range;
}

struct FitCase {
    const char* name;
    Sizes sizes;
    std::uint64_t zoomIndex;
    std::uint32_t left, top;
    float panX, panY; // half-ranges of the pan
};

TEST(CanvasViewTest, FittingChoosesTheStepAndLimitsThePan)
{
    const FitCase cases[] = {
        // 0.47 of the width selects the first step not below 47: 50 %, wider than the window.
        {"wider than the window", {1000, 500, 470, 400}, 13, 0, 75, 80.0f, 0.0f},
        {"well inside the window", {300, 200, 500, 400}, 23, 100, 100, 0.0f, 0.0f},
        // Fits at 100 % but is within 50 pixels of the window, so it pans until 25 pixels inside.
        {"just inside the window", {480, 480, 500, 500}, 23, 10, 10, 15.0f, 15.0f},
        {"a third of the width rounds up", {1000, 1000, 333, 1000}, 10, 0, 325, 95.714f, 0.0f},
        {"far too large, shown at 1 %", {100000, 100000, 500, 500}, 0, 0, 0, 27500.0f, 27500.0f},
        {"no image", {0, 0, 500, 500}, 23, 250, 250, 0.0f, 0.0f},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoftCanvas canvas(kGrey);
        Fit(canvas, c.sizes);
        EXPECT_EQ(canvas.GetZoomIndex(), c.zoomIndex);
        EXPECT_EQ(canvas.ImageLeft(), c.left);
        EXPECT_EQ(canvas.ImageTop(), c.top);
        const PanRange range = DragToLimits(canvas);
        EXPECT_NEAR(range.right, c.panX, 1e-3f);
        EXPECT_NEAR(range.left, -c.panX, 1e-3f);
        EXPECT_NEAR(range.up, c.panY, 1e-3f);
        EXPECT_NEAR(range.down, -c.panY, 1e-3f);
    }
}

TEST(CanvasViewTest, AWindowUnderTheMarginLocksThePanAlongIt)
{
    // The margin is taken from the width in unsigned arithmetic and wraps.
    SoftCanvas canvas(kGrey);
    Fit(canvas, {1000, 1000, 40, 400});
    const WindowRect window{0, 0, 40, 400};
    while (canvas.GetZoomIndex() < 23)
        canvas.ZoomInAt(window, {20, 200});
    const PanRange range = DragToLimits(canvas);
    EXPECT_EQ(range.right, 0.0f);
    EXPECT_EQ(range.left, 0.0f);
    EXPECT_NEAR(range.up, 325.0f, 1e-3f);
}

TEST(CanvasViewTest, TheFirstAndLastStepsGoNoFurther)
{
    SoftCanvas canvas(kGrey);
    Fit(canvas, {2000, 2000, 500, 500});
    const WindowRect window{0, 0, 500, 500};
    for (int i = 0; i < 70; ++i)
        canvas.ZoomInAt(window, {400, 100});
    ASSERT_EQ(canvas.GetZoomIndex(), 63u);
    EXPECT_FLOAT_EQ(canvas.GetZoom(), 64.0f);
    const float panX = canvas.GetPanX(), panY = canvas.GetPanY();
    canvas.ZoomInAt(window, {10, 490});
    EXPECT_EQ(canvas.GetZoomIndex(), 63u);
    EXPECT_EQ(canvas.GetPanX(), panX);
    EXPECT_EQ(canvas.GetPanY(), panY);

    SoftCanvas smallest(kGrey);
    Fit(smallest, {100000, 100000, 500, 500});
    ASSERT_EQ(smallest.GetZoomIndex(), 0u);
    smallest.ZoomOutAt(window, {10, 490});
    EXPECT_EQ(smallest.GetZoomIndex(), 0u);
    EXPECT_FLOAT_EQ(smallest.GetZoom(), 0.01f);
}

TEST(CanvasViewTest, ZoomingKeepsTheImagePointUnderTheCursor)
{
    SoftCanvas canvas(kGrey);
    // The window lies at (100, 50) on the screen; the cursor is right of centre and up.
    const WindowRect window{100, 50, 500, 350};
    canvas.SetWindowRect(window);
    canvas.SetImageSize(2000, 2000);
    ASSERT_EQ(canvas.GetZoomIndex(), 6u); // 15 %
    const WindowPoint client{250, 100};
    const WindowPoint screen{client.x + window.left, client.y + window.top};
    const std::optional<Position> start = canvas.WindowToImage(client);
    ASSERT_TRUE(start);
    const auto expectStill = [&](const char* step) {
        SCOPED_TRACE(step);
        canvas.SetWindowRect(window);
        const std::optional<Position> now = canvas.WindowToImage(client);
        ASSERT_TRUE(now);
        // Offsets are whole window pixels, so the point may move by a pixel or two on screen.
        const double tolerance = 2.0 / canvas.GetZoom();
        EXPECT_NEAR(static_cast<double>(now->x), static_cast<double>(start->x), tolerance);
        EXPECT_NEAR(static_cast<double>(now->y), static_cast<double>(start->y), tolerance);
    };
    canvas.ZoomInAt(window, screen);
    expectStill("in to 20 %");
    canvas.ZoomInAt(window, screen);
    canvas.ZoomInAt(window, screen);
    ASSERT_EQ(canvas.GetZoomIndex(), 9u);
    expectStill("in to 30 %");
    canvas.ZoomOutAt(window, screen);
    expectStill("out to 25 %");
}

TEST(CanvasViewTest, DraggingPansByTheCursorsTravelInImagePixels)
{
    SoftCanvas canvas(kGrey);
    Fit(canvas, {480, 480, 500, 500});
    EXPECT_TRUE(canvas.Drag(true, 100.0f, 100.0f));
    EXPECT_EQ(canvas.GetPanX(), 0.0f);
    EXPECT_TRUE(canvas.Drag(true, 110.0f, 104.0f));
    // Right moves the image right; down moves it down, which is a negative pan y.
    EXPECT_FLOAT_EQ(canvas.GetPanX(), 10.0f);
    EXPECT_FLOAT_EQ(canvas.GetPanY(), -4.0f);
    EXPECT_FALSE(canvas.Drag(false, 300.0f, 300.0f));
    // A new drag starts from its own first position, not the last one.
    EXPECT_TRUE(canvas.Drag(true, 400.0f, 400.0f));
    EXPECT_FLOAT_EQ(canvas.GetPanX(), 10.0f);
    EXPECT_TRUE(canvas.Drag(true, 300.0f, 400.0f));
    EXPECT_FLOAT_EQ(canvas.GetPanX(), -15.0f);
    // A larger window leaves no room for the pan.
    canvas.SetWindowRect({0, 0, 600, 600});
    EXPECT_EQ(canvas.GetPanX(), 0.0f);
    EXPECT_EQ(canvas.GetPanY(), 0.0f);
}

TEST(CanvasViewTest, OnlyANewImageSizeRefitsTheView)
{
    SoftCanvas canvas(kGrey);
    Fit(canvas, {300, 200, 500, 400});
    canvas.ZoomInAt({0, 0, 500, 400}, {250, 200});
    ASSERT_EQ(canvas.GetZoomIndex(), 24u);
    canvas.SetImageSize(300, 200);
    EXPECT_EQ(canvas.GetZoomIndex(), 24u);
    canvas.SetImageSize(301, 200);
    EXPECT_EQ(canvas.GetZoomIndex(), 23u);
}

struct PointCase {
    WindowPoint point;
    std::optional<Position> pixel;
};

TEST(CanvasViewTest, WindowPointsMapToTheImagePixelUnderThem)
{
    SoftCanvas centred(kGrey);
    Fit(centred, {300, 200, 500, 400});
    const PointCase centredCases[] = {
        {{100, 100}, Position{0, 0}}, {{399, 299}, Position{299, 199}}, {{400, 100}, std::nullopt},
        {{99, 150}, std::nullopt},    {{200, 300}, std::nullopt},       {{-5, 150}, std::nullopt},
    };
    for (const PointCase& c : centredCases)
        EXPECT_EQ(centred.WindowToImage(c.point), c.pixel) << c.point.x << ", " << c.point.y;

    // At 50 % the image is cut on both sides: the window's left edge shows column 30.
    SoftCanvas cut(kGrey);
    Fit(cut, {1000, 500, 470, 400});
    EXPECT_EQ(cut.VisibleImageRegion(), Region(30, 0, 970, 500));
    const PointCase cutCases[] = {
        {{0, 75}, Position{30, 0}}, {{469, 324}, Position{968, 498}}, {{10, 74}, std::nullopt},
        {{10, 325}, std::nullopt},
    };
    for (const PointCase& c : cutCases)
        EXPECT_EQ(cut.WindowToImage(c.point), c.pixel) << c.point.x << ", " << c.point.y;

    SoftCanvas empty(kGrey);
    empty.SetWindowRect({0, 0, 100, 100});
    EXPECT_EQ(empty.VisibleImageRegion(), Region());
    EXPECT_EQ(empty.WindowToImage({50, 50}), std::nullopt);
}

TEST(CanvasViewTest, OversizedExtentsAreReportedAndTruncated)
{
    testing_support::LogCapture log;
    SoftCanvas canvas(kGrey);
    canvas.SetWindowRect({10, 10, 5, 20}); // right of its own left edge
    EXPECT_EQ(canvas.GetWindowWidth(), 0u);
    EXPECT_EQ(canvas.GetWindowHeight(), 10u);
    std::vector<std::uint32_t> none;
    canvas.SetImage(none, Region(0, 0, 0x1'0000'0005ull, 0));
    EXPECT_EQ(canvas.GetImageWidth(), 5u);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Warning: numeric overflow (\"negative overflow\") caught"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning: numeric overflow (\"positive overflow\") caught"), std::string::npos) << text;
}

} // namespace
