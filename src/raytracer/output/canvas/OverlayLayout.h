#pragma once
// Where the overlay picture and its buttons lie in a window of a given size, what they hit
// and how they blend over the pixels below. Not thread-safe: CanvasBase guards it.
#include "foundation/Colour.h"
#include "foundation/Pixel.h"
#include "output/canvas/OverlaySet.h"
#include "output/canvas/WindowGeometry.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Orvex::Canvas {

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class OverlayLayout {
public:
    // Takes the whole set and shows both buttons in their normal state.
    void Assign(const OverlaySet& overlay);
    // Empties the picture: the overlay leaves drawing and hit tests.
    void Hide();
    bool IsShown() const;

    // The current image of a button := the set's image for the state; true when that changed it.
    bool ShowTopRight(ButtonState state);
    bool ShowBottomLeft(ButtonState state);
    const std::shared_ptr<Image>& GetCurrentTopRight() const { return currentTopRight_; }
    const std::shared_ptr<Image>& GetCurrentBottomLeft() const { return currentBottomLeft_; }
    const OverlaySet& GetOverlay() const { return overlay_; }

    // The rectangles of the picture and the current button images in a window, and how much
    // of the picture is cut off at its left and top.
    struct Placement {
        WindowRect picture;
        WindowRect topRight;
        WindowRect bottomLeft;
        std::int64_t cutX = 0;
        std::int64_t cutY = 0;
    };
    Placement Place(WindowSize window) const;

    // The pixel of the picture or of a button's current image under a window point. A button
    // is hit only where the picture is.
    std::optional<Pixel::Position> HitPicture(WindowPoint point, WindowSize window) const;
    std::optional<Pixel::Position> HitTopRightButton(WindowPoint point, WindowSize window) const;
    std::optional<Pixel::Position> HitBottomLeftButton(WindowPoint point, WindowSize window) const;

    // The colour with the picture and a button over it; none outside the picture.
    std::optional<Colour> Blend(WindowPoint point, const Colour& colour, const Placement& placement) const;

private:
    std::optional<Pixel::Position> PicturePixel(WindowPoint point, const Placement& placement) const;

    OverlaySet overlay_;
    std::shared_ptr<Image> currentTopRight_;
    std::shared_ptr<Image> currentBottomLeft_;
};

} // namespace Orvex::Canvas
