/*
 * Draws the stored image into a window-sized buffer of 32-bit words, sampling the nearest stored
 * pixel and blending the overlay on top. SetImage and UpdateRegion replace or patch the pixels and
 * tell the transform the image size; Draw then asks the transform for position, zoom and visible
 * region. These methods and GetPixels hold the same mutex, so pixels and size change together from
 * a reader's point of view.
 */
#include "output/canvas/SoftCanvas.h"

#include "output/canvas/PackColour.h"

#include <algorithm>
#include <optional>

namespace Orvex::Canvas {

namespace {

// Set in each image pixel drawn, so the stored alpha has no effect and a zero word shows as black.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Goes from an offset in the zoomed image to an image index by truncation: at zoom 2, offsets 4
// and 5 both give index 2.
std::uint64_t ScaledIndex(std::uint64_t offset, float inverseZoom)
{
    return static_cast<std::uint64_t>(static_cast<float>(offset) * inverseZoom);
}

} // namespace

SoftCanvas::SoftCanvas(const Colour& background) : CanvasBase(background) {}

void SoftCanvas::Draw(DeviceContext& context)
{
    std::uint32_t width = 0, height = 0;
    {
        // The lock covers the pixel work only. Width and height are copied out so that Present
        // runs after it is released.
        const std::lock_guard lock(mutex_);
        const WindowSize window = WindowSizeUnlocked();
        width = window.width;
        height = window.height;
        std::vector<std::uint32_t>& buffer = context.GetBuffer();
        buffer.resize(static_cast<std::size_t>(width) * height);
        const Colour& background = GetBackground();
        const std::uint32_t backgroundWord = PackColour(Colour(background.r, background.g, background.b, 1.0f));
        const std::uint64_t left = transform_.ImageLeft(), top = transform_.ImageTop();
        const Pixel::Region visible = transform_.VisibleImageRegion();
        const float zoom = transform_.GetZoom(), inverseZoom = 1.0f / zoom;
        // Window offset of the first visible image column and row.
        const auto firstX = static_cast<std::uint64_t>(static_cast<float>(visible.minX) * zoom);
        // At zoom 2 with first visible column 100, firstX is 200; the window column 3 to the right
        // of the image's left edge reads offset 203 and so image column 101.
        const auto firstY = static_cast<std::uint64_t>(static_cast<float>(visible.minY) * zoom);
        const std::uint64_t imageWidth = transform_.GetImageWidth(), imageHeight = transform_.GetImageHeight();
        // Only the picture's rectangle is blended.
        const std::optional<OverlayLayout::Placement> placement =
            overlay_.IsShown() ? std::optional(overlay_.Place(window)) : std::nullopt;
        for (std::uint64_t i = 0; i < height; ++i) {
            std::uint32_t* const out = buffer.data() + i * width;
            // Rows above the image get imageHeight, which fails the test below. The comparison
            // comes first because i - top would wrap in unsigned arithmetic.
            const std::uint64_t row = i >= top ? ScaledIndex(firstY + i - top, inverseZoom) : imageHeight;
            for (std::uint64_t j = 0; j < width; ++j) {
                std::uint32_t colour = backgroundWord;
                if (row < imageHeight && j >= left) {
                    const std::uint64_t column = ScaledIndex(firstX + j - left, inverseZoom);
                    const std::uint64_t index = row * imageWidth + column;
                    // The index test covers a pixel buffer that is empty or shorter than the image
                    // size; such places keep the background.
                    if (column < imageWidth && index < pixels_.size())
                        colour = pixels_[index] | kOpaque;
                }
                const WindowPoint point{static_cast<std::int32_t>(j), static_cast<std::int32_t>(i)};
                if (placement && placement->picture.Contains(point.x, point.y)) {
                    if (const auto blended = overlay_.Blend(point, UnpackColour(colour), *placement))
                        colour = PackColour(*blended);
                }
                out[j] = colour;
            }
        }
    }
    context.Present(width, height);
}

// Swaps rather than copies, so the caller's vector comes back holding the previous pixels. An
// image of the same size keeps the current zoom and pan.
void SoftCanvas::SetImage(std::vector<std::uint32_t>& pixels, const Pixel::Region& region)
{
    const std::lock_guard lock(mutex_);
    transform_.SetImageSize(NarrowSize(region.maxX - region.minX), NarrowSize(region.maxY - region.minY));
    if (&pixels != &pixels_)
        pixels_.swap(pixels);
}

void SoftCanvas::UpdateRegion(const std::vector<std::uint32_t>& pixels, const Pixel::Region& sub,
                              const Pixel::Region& full)
{
    const std::lock_guard lock(mutex_);
    transform_.SetImageSize(NarrowSize(full.maxX - full.minX), NarrowSize(full.maxY - full.minY));
    const std::uint64_t width = transform_.GetImageWidth(), height = transform_.GetImageHeight();
    // Words added here are 0 and are drawn black until an update covers them.
    if (pixels_.size() != width * height)
        pixels_.resize(width * height, 0);
    // Only the part of the sub region inside the image, and only rows the caller supplied.
    const std::uint64_t subWidth = sub.maxX - sub.minX;
    const std::uint64_t x0 = std::min(sub.minX, width), x1 = std::min(sub.maxX, width);
    const std::uint64_t y1 = std::min(sub.maxY, height);
    // Runs only when sub.minX is below the image width, and then x0 equals sub.minX. For a sub
    // region from 90 to 120 in an image 100 wide, each row copies 10 words but the source still
    // advances by 30.
    for (std::uint64_t y = sub.minY; y < y1 && x0 < x1; ++y) {
        const std::uint64_t from = (y - sub.minY) * subWidth + (x0 - sub.minX);
        if (from >= pixels.size())
            break;
        // A last source row that is only partly supplied is copied as far as it goes.
        const std::uint64_t count = std::min(x1 - x0, pixels.size() - from);
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(from), count,
                    pixels_.begin() + static_cast<std::ptrdiff_t>(y * width + x0));
    }
}

std::vector<std::uint32_t> SoftCanvas::GetPixels() const
{
    // The copy is made before the lock is released, so it cannot mix two updates.
    const std::lock_guard lock(mutex_);
    return pixels_;
}

} // namespace Orvex::Canvas
