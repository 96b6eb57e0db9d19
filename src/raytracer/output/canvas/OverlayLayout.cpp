/*
 * Works out where a picture and its two corner buttons lie in a window, which of their pixels a
 * window point falls on, and the colour there once they are laid over what is below. Place turns a
 * window size into a Placement; the hit tests compute one per query, while Blend takes a finished
 * one, so a frame can share it between its pixels. PicturePixel gates the button hits and the
 * blending, so dropping the picture is enough to switch them off. Assign supplies the state images
 * that the Show methods choose between.
 */
#include "output/canvas/OverlayLayout.h"

#include "output/Image.h"

#include <algorithm>

namespace Orvex::Canvas {

namespace {

// A missing image counts as 0 wide, and in Height as 0 high, so its button gets an empty rectangle
// that contains no point.
std::int32_t Width(const std::shared_ptr<Image>& image)
{
    return image ? static_cast<std::int32_t>(image->GetWidth()) : 0;
}

std::int32_t Height(const std::shared_ptr<Image>& image)
{
    return image ? static_cast<std::int32_t>(image->GetHeight()) : 0;
}

// Every index is checked, so a picture smaller than its rectangle says is never overrun.
std::optional<Pixel::Position> PixelInImage(const std::shared_ptr<Image>& image, std::int64_t x, std::int64_t y)
{
    if (!image || x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight())
        return std::nullopt;
    const auto column = static_cast<std::uint64_t>(x), row = static_cast<std::uint64_t>(y);
    if (row * image->GetWidth() + column >= image->GetPixels().size())
        return std::nullopt;
    return Pixel::Position{column, row};
}

// Subtracts the rectangle's corner to get image coordinates, in 64 bits because the difference of
// two 32-bit positions may not fit in 32.
std::optional<Pixel::Position> PixelInRect(const std::shared_ptr<Image>& image, const WindowRect& rect,
                                           WindowPoint point)
{
    if (!rect.Contains(point.x, point.y))
        return std::nullopt;
    return PixelInImage(image, std::int64_t{point.x} - rect.left, std::int64_t{point.y} - rect.top);
}

// Mixes by the alpha of the upper colour, which is not premultiplied: red 0.4 at alpha 0.25 over
// red 0.8 gives 0.8 x 0.75 + 0.4 x 0.25 = 0.7. Alpha is not mixed but takes the larger value, so
// an opaque base stays opaque.
Colour Over(const Colour& below, const Colour& above)
{
    const float keep = 1.0f - above.a;
    return {below.r * keep + above.r * above.a, below.g * keep + above.g * above.a,
            below.b * keep + above.b * above.a, std::max(below.a, above.a)};
}

// Hands back a reference to one of its arguments; the shared pointer is copied only if Show finds
// a change.
const std::shared_ptr<Image>& ImageFor(ButtonState state, const std::shared_ptr<Image>& normal,
                                       const std::shared_ptr<Image>& pressed, const std::shared_ptr<Image>& hover)
{
    switch (state) {
    case ButtonState::Pressed:
        return pressed;
    case ButtonState::Hover:
        return hover;
    case ButtonState::Normal:
        break;
    }
    return normal;
}

// Compares the pointers, not the pixels: two states that share one image count as no change.
bool Show(std::shared_ptr<Image>& current, const std::shared_ptr<Image>& wanted)
{
    if (current == wanted)
        return false;
    current = wanted;
    return true;
}

} // namespace

void OverlayLayout::Assign(const OverlaySet& overlay)
{
    overlay_ = overlay;
    // The current images are read from the copy just stored, so these two lines must follow the
    // assignment.
    currentTopRight_ = overlay_.topRightNormal;
    currentBottomLeft_ = overlay_.bottomLeftNormal;
}

void OverlayLayout::Hide()
{
    // The button images and the current choices stay as they are; without a picture PicturePixel
    // finds nothing, and that disables the buttons too.
    overlay_.picture.reset();
}

bool OverlayLayout::IsShown() const
{
    return overlay_.picture != nullptr;
}

bool OverlayLayout::ShowTopRight(ButtonState state)
{
    return Show(currentTopRight_,
                ImageFor(state, overlay_.topRightNormal, overlay_.topRightPressed, overlay_.topRightHover));
}

bool OverlayLayout::ShowBottomLeft(ButtonState state)
{
    return Show(currentBottomLeft_,
                ImageFor(state, overlay_.bottomLeftNormal, overlay_.bottomLeftPressed, overlay_.bottomLeftHover));
}

// Rectangles are in window pixels. A 400 x 200 picture with a margin of 50 in an 800 x 600 window
// gets bottom 550, top 350, left 400 - 200 = 200 and right 600, with nothing cut.
OverlayLayout::Placement OverlayLayout::Place(WindowSize window) const
{
    Placement placement;
    const std::uint32_t pictureWidth = overlay_.picture ? overlay_.picture->GetWidth() : 0;
    const std::uint32_t pictureHeight = overlay_.picture ? overlay_.picture->GetHeight() : 0;
    const std::int64_t bottom = std::int64_t{window.height} - overlay_.bottomMargin;
    const std::int64_t top = std::max<std::int64_t>(0, bottom - pictureHeight);
    // Centred; a picture wider than the window is cut equally on both sides.
    const std::uint32_t half = pictureWidth / 2, centre = window.width / 2;
    const std::int64_t left = half < centre ? centre - half : 0;
    const std::int64_t right = half < centre ? std::int64_t{centre} + half : std::int64_t{window.width};
    // A picture 1000 wide in a window 800 wide has half 500 and centre 400: it fills 0 to 800, and
    // its first 100 columns are cut.
    placement.cutX = half >= centre ? half - centre : 0;
    placement.cutY = pictureHeight >= window.height ? pictureHeight - window.height : 0;
    // The reference names the rectangle inside the placement, so the button corners below are
    // taken from the final values.
    const WindowRect& picture = placement.picture =
        WindowRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
                   static_cast<std::int32_t>(bottom)};
    // The buttons are sized by their current images, so a state change can move a button's inner
    // edges while its corner stays on the picture's. They may reach beyond a small picture, which
    // is why the hit tests ask for the picture first.
    placement.topRight = {picture.right - Width(currentTopRight_), picture.top, picture.right,
                          picture.top + Height(currentTopRight_)};
    placement.bottomLeft = {picture.left, picture.bottom - Height(currentBottomLeft_),
                            picture.left + Width(currentBottomLeft_), picture.bottom};
    return placement;
}

// Adds the cut to the offset in the rectangle: with 100 columns cut, window column 0 shows picture
// column 100.
std::optional<Pixel::Position> OverlayLayout::PicturePixel(WindowPoint point, const Placement& placement) const
{
    if (!overlay_.picture || !placement.picture.Contains(point.x, point.y))
        return std::nullopt;
    return PixelInImage(overlay_.picture, std::int64_t{point.x} - placement.picture.left + placement.cutX,
                        std::int64_t{point.y} - placement.picture.top + placement.cutY);
}

std::optional<Pixel::Position> OverlayLayout::HitPicture(WindowPoint point, WindowSize window) const
{
    return PicturePixel(point, Place(window));
}

std::optional<Pixel::Position> OverlayLayout::HitTopRightButton(WindowPoint point, WindowSize window) const
{
    const Placement placement = Place(window);
    if (!PicturePixel(point, placement))
        return std::nullopt;
    return PixelInRect(currentTopRight_, placement.topRight, point);
}

std::optional<Pixel::Position> OverlayLayout::HitBottomLeftButton(WindowPoint point, WindowSize window) const
{
    // Tested without regard to the other button; where the two overlap, both hit tests succeed,
    // while Blend draws the top-right one.
    const Placement placement = Place(window);
    if (!PicturePixel(point, placement))
        return std::nullopt;
    return PixelInRect(currentBottomLeft_, placement.bottomLeft, point);
}

// Lays the picture down first and then at most one button over the result. The GetPixel calls use
// positions that PixelInImage has already checked.
std::optional<Colour> OverlayLayout::Blend(WindowPoint point, const Colour& colour, const Placement& placement) const
{
    const std::optional<Pixel::Position> source = PicturePixel(point, placement);
    if (!source)
        return std::nullopt;
    Colour result = Over(colour, overlay_.picture->GetPixel(source->x, source->y));
    if (const auto button = PixelInRect(currentTopRight_, placement.topRight, point))
        result = Over(result, currentTopRight_->GetPixel(button->x, button->y));
    else if (const auto other = PixelInRect(currentBottomLeft_, placement.bottomLeft, point))
        result = Over(result, currentBottomLeft_->GetPixel(other->x, other->y));
    return result;
}

} // namespace Orvex::Canvas
