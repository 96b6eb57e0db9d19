/*
 * Keeps the zoom step and pan of an image in a window and converts between window and image
 * pixels. Changes of window, zoom or drag end in ClampPan, so the pan stays within the limits for
 * the current sizes and zoom. ImageLeft and ImageTop place the visible part in the window, while
 * VisibleImageRegion says where that part begins in the image; a drawing loop or WindowToImage
 * needs both. The pan is stored in image pixels, so cursor distances are divided by the zoom
 * before they are added.
 */
#include "output/canvas/ViewTransform.h"

#include "framebuffer/NumericOverflow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Orvex::Canvas {

namespace {

constexpr std::uint32_t kPanMargin = 50;

// int() of the arithmetic; values outside 64 bits cannot arise from 32-bit sizes and the zoom
// steps, and a non-finite one (a pan poisoned by a bad cursor) counts as 0.
std::int64_t Truncate(float value)
{
    if (!std::isfinite(value))
        return 0;
    // Just under the 64-bit maximum of about 9.22e18; converting a float beyond that range is
    // undefined.
    constexpr float kLimit = 9.0e18f;
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

// Subtracts in 64 bits, so the full span of 32-bit edges fits. Edges in reverse order are logged
// and count as size 0.
std::uint32_t NarrowExtent(std::int64_t first, std::int64_t second)
{
    const std::int64_t extent = second - first;
    if (extent < 0) {
        LogNumericOverflow(NumericOverflow::Negative);
        return 0;
    }
    return NarrowSize(static_cast<std::uint64_t>(extent));
}

// The half-range the pan may take along one axis.
float PanLimit(std::uint32_t imageSize, std::uint32_t windowSize, float zoom)
{
    // Wraps for a window under the margin, which leaves no room to pan.
    const std::uint32_t room = windowSize - kPanMargin;
    // Serves as a lower bound for the zoom, so an image that fits has no range. For image 1000 and
    // window 850, room is 800 and fitting 0.8: zoom 1 allows (1000 - 800) / 2 = 100 image pixels
    // each way, zoom 0.5 allows none.
    const float fitting = imageSize < room || imageSize == 0
                              ? 1.0f
                              : static_cast<float>(room) / static_cast<float>(imageSize);
    return std::max(0.0f, (static_cast<float>(imageSize) - static_cast<float>(room) / std::max(fitting, zoom)) * 0.5f);
}

// At most 1, so fitting never enlarges an image. The test for 0 avoids dividing by an empty size.
float FitFactor(std::uint32_t imageSize, std::uint32_t windowSize)
{
    return imageSize >= windowSize && imageSize > 0 ? static_cast<float>(windowSize) / static_cast<float>(imageSize)
                                                    : 1.0f;
}

std::uint64_t ClampToSize(std::int64_t value, std::uint32_t size)
{
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(value, 0, size));
}

} // namespace

// A size of 0x80000000 is logged but returned unchanged; 0x100000001 is logged and comes back as
// 1.
std::uint32_t NarrowSize(std::uint64_t size)
{
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        LogNumericOverflow(NumericOverflow::Positive);
    return static_cast<std::uint32_t>(size);
}

// Resizing the window keeps the zoom step; only the pan is brought back into range.
void ViewTransform::SetWindowRect(const WindowRect& window)
{
    windowWidth_ = NarrowExtent(window.left, window.right);
    windowHeight_ = NarrowExtent(window.top, window.bottom);
    ClampPan();
}

void ViewTransform::SetImageSize(std::uint32_t width, std::uint32_t height)
{
    // Canvas updates call this each time, so the early return is what preserves the user's zoom
    // and pan while the image size stays the same.
    if (width == imageWidth_ && height == imageHeight_)
        return;
    imageWidth_ = width;
    imageHeight_ = height;
    FitToWindow();
}

void ViewTransform::FitToWindow()
{
    // The tighter axis decides: a 1000 x 600 image in a 500 x 400 window gives 0.5 and about 0.67,
    // hence 50 percent and index 13.
    const float fit = std::min(FitFactor(imageWidth_, windowWidth_), FitFactor(imageHeight_, windowHeight_));
    const auto percent = static_cast<std::uint32_t>(Truncate(fit * 100.0f));
    const auto step = std::lower_bound(ZoomSteps.begin(), ZoomSteps.end(), percent);
    zoomIndex_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(step - ZoomSteps.begin()), kLastZoomIndex);
    zoom_ = ZoomFactor(zoomIndex_);
    panX_ = 0.0f;
    panY_ = 0.0f;
    ClampPan();
}

// PanLimit never returns a negative value, which std::clamp needs for its lower bound not to
// exceed the upper.
void ViewTransform::ClampPan()
{
    const float limitX = PanLimit(imageWidth_, windowWidth_, zoom_);
    const float limitY = PanLimit(imageHeight_, windowHeight_, zoom_);
    panX_ = std::clamp(panX_, -limitX, limitX);
    panY_ = std::clamp(panY_, -limitY, limitY);
}

ViewTransform::FloatPoint ViewTransform::PanOffsetAt(const WindowRect& window, WindowPoint cursorOnScreen) const
{
    // A cursor outside the window is treated as being on its nearest edge.
    const auto along = [](std::int32_t cursor, std::int32_t low, std::int32_t high) {
        const std::int64_t extent = std::max<std::int64_t>(0, std::int64_t{high} - low);
        return std::clamp<std::int64_t>(std::int64_t{cursor} - low, 0, extent);
    };
    const std::int64_t dx = along(cursorOnScreen.x, window.left, window.right);
    const std::int64_t dy = along(cursorOnScreen.y, window.top, window.bottom);
    // Positive when the cursor is left of or above the centre: 200 pixels to the right of it at
    // zoom 2 gives -100.
    return {static_cast<float>(std::int64_t{windowWidth_ / 2} - dx) / zoom_,
            static_cast<float>(std::int64_t{windowHeight_ / 2} - dy) / zoom_};
}

// Adds the cursor's offset at the old zoom and removes it at the new one, so the first must be
// taken before zoom_ changes. With the cursor 210 pixels right of the centre and a step from 100
// to 105 percent, the offsets are -210 and -200, and panX falls by 10. The signs for y are
// reversed because panY points up. The final clamp can still shift the image under the cursor.
void ViewTransform::ZoomTo(std::uint64_t index, const WindowRect& window, WindowPoint cursorOnScreen)
{
    const FloatPoint before = PanOffsetAt(window, cursorOnScreen);
    panX_ += before.x;
    panY_ -= before.y;
    zoomIndex_ = index;
    zoom_ = ZoomFactor(index);
    const FloatPoint after = PanOffsetAt(window, cursorOnScreen);
    panX_ -= after.x;
    panY_ += after.y;
    ClampPan();
}

void ViewTransform::ZoomInAt(const WindowRect& window, WindowPoint cursorOnScreen)
{
    if (zoomIndex_ < kLastZoomIndex)
        ZoomTo(zoomIndex_ + 1, window, cursorOnScreen);
}

void ViewTransform::ZoomOutAt(const WindowRect& window, WindowPoint cursorOnScreen)
{
    // The index test also keeps the unsigned subtraction from wrapping.
    if (zoomIndex_ > 0 && zoom_ > 0.01f)
        ZoomTo(zoomIndex_ - 1, window, cursorOnScreen);
}

// The first pressed call only records the cursor; later ones pan by the distance moved since the
// last call, so 30 window pixels at zoom 2 move 15 image pixels. dragging_ becomes true only where
// lastCursor_ is set, so the dereference below has a value.
bool ViewTransform::Drag(bool pressed, float cursorX, float cursorY)
{
    const bool was = dragging_;
    dragging_ = pressed;
    if (pressed && !was) {
        lastCursor_ = FloatPoint{cursorX, cursorY};
    } else if (pressed) {
        panX_ += (cursorX - lastCursor_->x) / zoom_;
        panY_ -= (cursorY - lastCursor_->y) / zoom_;
        // Updated even when the pan is clamped, so moving back from a limit pans at once.
        lastCursor_ = FloatPoint{cursorX, cursorY};
        ClampPan();
    } else {
        ClampPan();
    }
    return dragging_;
}

// An image 1000 wide at zoom 0.5 in a window 800 wide starts at (800 - 500) / 2 = 150. A negative
// start becomes 0, and VisibleImageRegion accounts for the hidden part.
std::uint32_t ViewTransform::ImageLeft() const
{
    const std::int64_t left = Truncate(zoom_ * panX_) +
                              (std::int64_t{windowWidth_} - Truncate(static_cast<float>(imageWidth_) * zoom_)) / 2;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(0, left));
}

std::uint32_t ViewTransform::ImageTop() const
{
    const std::int64_t top = (std::int64_t{windowHeight_} - Truncate(static_cast<float>(imageHeight_) * zoom_)) / 2 -
                             Truncate(zoom_ * panY_);
    return static_cast<std::uint32_t>(std::max<std::int64_t>(0, top));
}

// For an image 1000 wide at zoom 2 in a window 800 wide without pan, the left edge is at -1000 +
// 400 = -600, so x0 is 300 and x1 is 400 + 0 + 300 = 700.
Pixel::Region ViewTransform::VisibleImageRegion() const
{
    if (imageWidth_ == 0 || imageHeight_ == 0)
        return {};
    // Window offsets of the image's left and top edges; a negative one is the part cut off.
    const std::int64_t ex = Truncate(zoom_ * panX_) - Truncate(static_cast<float>(imageWidth_) * zoom_) / 2 +
                            std::int64_t{windowWidth_ / 2};
    const std::int64_t ey = std::int64_t{windowHeight_ / 2} -
                            Truncate(static_cast<float>(imageHeight_) * zoom_) / 2 - Truncate(zoom_ * panY_);
    const std::int64_t x0 = Truncate(static_cast<float>(std::abs(std::min<std::int64_t>(ex, 0))) / zoom_);
    const std::int64_t y0 = Truncate(static_cast<float>(std::abs(std::min<std::int64_t>(ey, 0))) / zoom_);
    const float inverse = 1.0f / zoom_;
    const std::int64_t x1 = Truncate(static_cast<float>(windowWidth_) * inverse) + ImageLeft() + x0;
    const std::int64_t y1 = Truncate(static_cast<float>(windowHeight_) * inverse) + ImageTop() + y0;
    return {ClampToSize(x0, imageWidth_), ClampToSize(y0, imageHeight_), ClampToSize(x1, imageWidth_),
            ClampToSize(y1, imageHeight_)};
}

std::optional<Pixel::Position> ViewTransform::WindowToImage(WindowPoint point) const
{
    // Held as signed 64-bit values, so a negative window position compares correctly and is
    // rejected.
    const std::int64_t left = ImageLeft(), top = ImageTop();
    if (point.x < left || point.y < top)
        return std::nullopt;
    const Pixel::Region visible = VisibleImageRegion();
    const float inverse = 1.0f / zoom_;
    // At zoom 2 with left 0 and first visible column 300, window column 101 gives 50.5 + 300 and
    // so image column 350.
    const auto column = static_cast<std::uint32_t>(
        Truncate(static_cast<float>(point.x - left) * inverse + static_cast<float>(visible.minX)));
    const auto row = static_cast<std::uint32_t>(
        Truncate(static_cast<float>(point.y - top) * inverse + static_cast<float>(visible.minY)));
    if (column >= imageWidth_ || row >= imageHeight_)
        return std::nullopt;
    return Pixel::Position{column, row};
}

} // namespace Orvex::Canvas
