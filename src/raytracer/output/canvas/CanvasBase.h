#pragma once
// A view of the render's image in a window: the zoom and pan between window and image pixels,
// and the start-up overlay over it. The GUI thread draws and handles input while the render
// thread replaces the pixels, so every operation takes the canvas's one lock.
#include "foundation/Colour.h"
#include "foundation/Pixel.h"
#include "output/canvas/DeviceContext.h"
#include "output/canvas/OverlayLayout.h"
#include "output/canvas/OverlaySet.h"
#include "output/canvas/ViewTransform.h"
#include "output/canvas/WindowGeometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex::Canvas {

class CanvasBase {
public:
    explicit CanvasBase(const Colour& background);
    virtual ~CanvasBase();
    CanvasBase(const CanvasBase&) = delete;
    CanvasBase& operator=(const CanvasBase&) = delete;

    // Every window pixel into the context's buffer, then Present.
    virtual void Draw(DeviceContext& context) = 0;
    // A whole new image of the region's size; the caller gets the previous pixels back.
    virtual void SetImage(std::vector<std::uint32_t>& pixels, const Pixel::Region& region) = 0;
    // The sub region's pixels (row-major, sub width per row) into an image of the full region's size.
    virtual void UpdateRegion(const std::vector<std::uint32_t>& pixels, const Pixel::Region& sub,
                              const Pixel::Region& full) = 0;

    // The start-up picture shows only until a render draws: the render thread draws straight
    // into the canvas while the picture comes from the GUI thread, so the two meet here.
    // A render calls MarkRendered before each drawing; from the first on, the picture is refused.
    void MarkRendered();
    // False, leaving the pixels as they are, once a render has drawn.
    bool SetStartupImage(std::vector<std::uint32_t>& pixels, const Pixel::Region& region);

    // The view window's rectangle in screen coordinates.
    void SetWindowRect(const WindowRect& window);
    void SetImageSize(std::uint32_t width, std::uint32_t height);
    void FitToWindow();
    void ClampPan();
    void ZoomInAt(const WindowRect& window, WindowPoint cursorOnScreen);
    void ZoomOutAt(const WindowRect& window, WindowPoint cursorOnScreen);
    bool Drag(bool pressed, float cursorX, float cursorY);

    std::uint32_t ImageLeft() const;
    std::uint32_t ImageTop() const;
    Pixel::Region VisibleImageRegion() const;
    // Window points are in client coordinates from here on.
    std::optional<Pixel::Position> WindowToImage(WindowPoint point) const;

    WindowRect OverlayRect() const;
    WindowRect TopRightButtonRect() const;
    WindowRect BottomLeftButtonRect() const;
    std::optional<Pixel::Position> HitOverlay(WindowPoint point) const;
    std::optional<Pixel::Position> HitTopRightButton(WindowPoint point) const;
    std::optional<Pixel::Position> HitBottomLeftButton(WindowPoint point) const;
    std::optional<Colour> BlendOverlay(WindowPoint point, const Colour& colour) const;

    // The whole set; both buttons show their normal images.
    void SetOverlay(const OverlaySet& overlay);
    void HideOverlay();
    bool IsOverlayShown() const;
    // True when the button's current image changed.
    bool ShowTopRightButton(ButtonState state);
    bool ShowBottomLeftButton(ButtonState state);
    std::shared_ptr<Image> GetCurrentTopRightButton() const;
    std::shared_ptr<Image> GetCurrentBottomLeftButton() const;

    std::uint64_t GetZoomIndex() const;
    float GetZoom() const;
    float GetPanX() const;
    float GetPanY() const;
    std::uint32_t GetImageWidth() const;
    std::uint32_t GetImageHeight() const;
    std::uint32_t GetWindowWidth() const;
    std::uint32_t GetWindowHeight() const;
    const Colour& GetBackground() const { return background_; }

protected:
    WindowSize WindowSizeUnlocked() const;

    // Guards the transform, the overlay and the derived class's pixels.
    mutable std::mutex mutex_;
    OverlayLayout overlay_;
    ViewTransform transform_;

private:
    const Colour background_;
    // Taken before mutex_ when both are: a picture set under it cannot follow a render's drawing.
    std::mutex startupMutex_;
    bool rendered_ = false;
};

} // namespace Orvex::Canvas
