/*
 * Puts a locked front on the view transform and the overlay: their calls take mutex_, forward to
 * one of the two and return the result by value. Overlay queries also feed the transform's window
 * size into the layout, so both are read under one lock. A second mutex orders the start-up
 * picture against the first render drawing, and the pixels themselves are left to the derived
 * class.
 */
#include "output/canvas/CanvasBase.h"

#include "output/Image.h"

namespace Orvex::Canvas {

CanvasBase::CanvasBase(const Colour& background) : background_(background) {}

CanvasBase::~CanvasBase() = default;

// The flag is never cleared, so no start-up picture gets through afterwards. Taking the mutex
// makes a render wait for a start-up picture already being set, so its own drawing lands on top.
void CanvasBase::MarkRendered()
{
    const std::lock_guard lock(startupMutex_);
    rendered_ = true;
}

bool CanvasBase::SetStartupImage(std::vector<std::uint32_t>& pixels, const Pixel::Region& region)
{
    const std::lock_guard lock(startupMutex_);
    if (rendered_)
        return false;
    // Runs with startupMutex_ held, so an override must not call MarkRendered or SetStartupImage,
    // which would lock the same mutex twice.
    SetImage(pixels, region);
    return true;
}

// Takes no lock because its callers already hold mutex_, which is not recursive; calling
// GetWindowWidth here instead would lock it twice.
WindowSize CanvasBase::WindowSizeUnlocked() const
{
    return {transform_.GetWindowWidth(), transform_.GetWindowHeight()};
}

void CanvasBase::SetWindowRect(const WindowRect& window)
{
    const std::lock_guard lock(mutex_);
    transform_.SetWindowRect(window);
}

void CanvasBase::SetImageSize(std::uint32_t width, std::uint32_t height)
{
    const std::lock_guard lock(mutex_);
    transform_.SetImageSize(width, height);
}

void CanvasBase::FitToWindow()
{
    const std::lock_guard lock(mutex_);
    transform_.FitToWindow();
}

void CanvasBase::ClampPan()
{
    const std::lock_guard lock(mutex_);
    transform_.ClampPan();
}

void CanvasBase::ZoomInAt(const WindowRect& window, WindowPoint cursorOnScreen)
{
    const std::lock_guard lock(mutex_);
    transform_.ZoomInAt(window, cursorOnScreen);
}

void CanvasBase::ZoomOutAt(const WindowRect& window, WindowPoint cursorOnScreen)
{
    const std::lock_guard lock(mutex_);
    transform_.ZoomOutAt(window, cursorOnScreen);
}

bool CanvasBase::Drag(bool pressed, float cursorX, float cursorY)
{
    const std::lock_guard lock(mutex_);
    return transform_.Drag(pressed, cursorX, cursorY);
}

std::uint32_t CanvasBase::ImageLeft() const
{
    const std::lock_guard lock(mutex_);
    return transform_.ImageLeft();
}

std::uint32_t CanvasBase::ImageTop() const
{
    const std::lock_guard lock(mutex_);
    return transform_.ImageTop();
}

// The whole region comes from one locked call; separate ImageLeft and ImageTop calls could
// straddle a pan by another thread.
Pixel::Region CanvasBase::VisibleImageRegion() const
{
    const std::lock_guard lock(mutex_);
    return transform_.VisibleImageRegion();
}

std::optional<Pixel::Position> CanvasBase::WindowToImage(WindowPoint point) const
{
    const std::lock_guard lock(mutex_);
    return transform_.WindowToImage(point);
}

WindowRect CanvasBase::OverlayRect() const
{
    const std::lock_guard lock(mutex_);
    // The placement is worked out from the current window size on each call, so a resize needs no
    // separate update of the overlay.
    return overlay_.Place(WindowSizeUnlocked()).picture;
}

WindowRect CanvasBase::TopRightButtonRect() const
{
    const std::lock_guard lock(mutex_);
    return overlay_.Place(WindowSizeUnlocked()).topRight;
}

WindowRect CanvasBase::BottomLeftButtonRect() const
{
    const std::lock_guard lock(mutex_);
    return overlay_.Place(WindowSizeUnlocked()).bottomLeft;
}

std::optional<Pixel::Position> CanvasBase::HitOverlay(WindowPoint point) const
{
    const std::lock_guard lock(mutex_);
    return overlay_.HitPicture(point, WindowSizeUnlocked());
}

std::optional<Pixel::Position> CanvasBase::HitTopRightButton(WindowPoint point) const
{
    const std::lock_guard lock(mutex_);
    return overlay_.HitTopRightButton(point, WindowSizeUnlocked());
}

std::optional<Pixel::Position> CanvasBase::HitBottomLeftButton(WindowPoint point) const
{
    const std::lock_guard lock(mutex_);
    return overlay_.HitBottomLeftButton(point, WindowSizeUnlocked());
}

std::optional<Colour> CanvasBase::BlendOverlay(WindowPoint point, const Colour& colour) const
{
    const std::lock_guard lock(mutex_);
    // Placement and blend share one lock, so the overlay cannot be swapped between the two steps.
    return overlay_.Blend(point, colour, overlay_.Place(WindowSizeUnlocked()));
}

void CanvasBase::SetOverlay(const OverlaySet& overlay)
{
    const std::lock_guard lock(mutex_);
    overlay_.Assign(overlay);
}

void CanvasBase::HideOverlay()
{
    const std::lock_guard lock(mutex_);
    overlay_.Hide();
}

bool CanvasBase::IsOverlayShown() const
{
    const std::lock_guard lock(mutex_);
    return overlay_.IsShown();
}

bool CanvasBase::ShowTopRightButton(ButtonState state)
{
    const std::lock_guard lock(mutex_);
    return overlay_.ShowTopRight(state);
}

bool CanvasBase::ShowBottomLeftButton(ButtonState state)
{
    const std::lock_guard lock(mutex_);
    return overlay_.ShowBottomLeft(state);
}

// The shared pointer keeps the image alive after the lock is released, even if the overlay is
// replaced. MouseHandler compares these pointers before and after a move to detect a changed
// button.
std::shared_ptr<Image> CanvasBase::GetCurrentTopRightButton() const
{
    const std::lock_guard lock(mutex_);
    return overlay_.GetCurrentTopRight();
}

std::shared_ptr<Image> CanvasBase::GetCurrentBottomLeftButton() const
{
    const std::lock_guard lock(mutex_);
    return overlay_.GetCurrentBottomLeft();
}

// The getters from here on lock separately, so a pair such as width and height may mix two states
// when another thread resizes in between.
std::uint64_t CanvasBase::GetZoomIndex() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetZoomIndex();
}

float CanvasBase::GetZoom() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetZoom();
}

float CanvasBase::GetPanX() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetPanX();
}

float CanvasBase::GetPanY() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetPanY();
}

std::uint32_t CanvasBase::GetImageWidth() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetImageWidth();
}

std::uint32_t CanvasBase::GetImageHeight() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetImageHeight();
}

std::uint32_t CanvasBase::GetWindowWidth() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetWindowWidth();
}

std::uint32_t CanvasBase::GetWindowHeight() const
{
    const std::lock_guard lock(mutex_);
    return transform_.GetWindowHeight();
}

} // namespace Orvex::Canvas
