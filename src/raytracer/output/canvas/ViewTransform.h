#pragma once
// The mapping between window pixels and image pixels: one of the fixed zoom steps, and a pan
// that offsets the image centre from the window centre in image pixels (x to the right, y up).
// Not thread-safe: CanvasBase guards it.
#include "foundation/Pixel.h"
#include "output/canvas/WindowGeometry.h"
#include "output/canvas/ZoomSteps.h"

#include <cstdint>
#include <optional>

namespace Orvex::Canvas {

// A size for the canvas's 32-bit fields; one above 0x7fffffff is logged as an overflow and
// used truncated.
std::uint32_t NarrowSize(std::uint64_t size);

class ViewTransform {
public:
    // The window's size from its rectangle, then ClampPan.
    void SetWindowRect(const WindowRect& window);
    // A size other than the current one refits the view.
    void SetImageSize(std::uint32_t width, std::uint32_t height);
    // The largest step that shows the whole image, at most 100 %, centred.
    void FitToWindow();
    // The image pans along an axis only while it is larger than the window less 50 pixels,
    // and then until its edge is 25 window pixels inside the window's.
    void ClampPan();
    // One step in or out; the image point under the cursor (screen coordinates) stays put.
    void ZoomInAt(const WindowRect& window, WindowPoint cursorOnScreen);
    void ZoomOutAt(const WindowRect& window, WindowPoint cursorOnScreen);
    // One drag step with the cursor's screen position; true while a drag is under way.
    bool Drag(bool pressed, float cursorX, float cursorY);

    // Window position of the image's top-left corner, each at least 0.
    std::uint32_t ImageLeft() const;
    std::uint32_t ImageTop() const;
    Pixel::Region VisibleImageRegion() const;
    std::optional<Pixel::Position> WindowToImage(WindowPoint point) const;

    std::uint64_t GetZoomIndex() const { return zoomIndex_; }
    float GetZoom() const { return zoom_; }
    float GetPanX() const { return panX_; }
    float GetPanY() const { return panY_; }
    std::uint32_t GetImageWidth() const { return imageWidth_; }
    std::uint32_t GetImageHeight() const { return imageHeight_; }
    std::uint32_t GetWindowWidth() const { return windowWidth_; }
    std::uint32_t GetWindowHeight() const { return windowHeight_; }

private:
    struct FloatPoint {
        float x;
        float y;
    };
    // How far the cursor is from the window centre, in image pixels.
    FloatPoint PanOffsetAt(const WindowRect& window, WindowPoint cursorOnScreen) const;
    void ZoomTo(std::uint64_t index, const WindowRect& window, WindowPoint cursorOnScreen);

    std::uint32_t windowWidth_ = 0;
    std::uint32_t windowHeight_ = 0;
    std::uint32_t imageWidth_ = 0;
    std::uint32_t imageHeight_ = 0;
    float panX_ = 0.0f;
    float panY_ = 0.0f;
    float zoom_ = 1.0f;
    bool dragging_ = false;
    std::optional<FloatPoint> lastCursor_;
    std::uint64_t zoomIndex_ = kActualSizeZoomIndex;
};

} // namespace Orvex::Canvas
