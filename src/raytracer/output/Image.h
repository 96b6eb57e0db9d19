#pragma once
// The renderer's in-memory picture: linear colours, row-major from the top row, with the
// file name it came from and its metadata.
#include "foundation/Colour.h"
#include "output/ImageMetadata.h"
#include "platform/FreeImageBitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::ColourCorrection {
class ColourCorrectionManager;
}

class Image {
public:
    // 0 x 0, not valid.
    Image();
    // width x height pixels of (0, 0, 0, 1); valid.
    Image(std::uint32_t width, std::uint32_t height);
    // Loads the file through the correction (the identity when null).
    Image(const std::wstring& file, const Orvex::ColourCorrection::ColourCorrectionManager* correction);

    Image(const Image& other);
    Image& operator=(const Image& other);
    // A moved-from image may only be assigned to or destroyed.
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    ~Image();

    // Drops pixels and name; the metadata stays.
    void Clear();
    // Appends the file name to the image's name; an unreadable file leaves the image cleared.
    bool LoadFromFile(const std::wstring& file, const Orvex::ColourCorrection::ColourCorrectionManager* correction);
    bool LoadFromMemory(const std::vector<std::uint8_t>& bytes);
    // Takes the bitmap's XMP packet into the metadata (a malformed packet is logged and
    // ignored) and its pixels through the correction; unloads the bitmap.
    bool FromBitmap(platform::BitmapPtr bitmap, const Orvex::ColourCorrection::ColourCorrectionManager& correction);

    std::uint32_t GetWidth() const { return width_; }
    std::uint32_t GetHeight() const { return height_; }
    bool IsValid() const { return valid_; }
    const std::wstring& GetName() const { return name_; }
    void SetName(std::wstring name) { name_ = std::move(name); }

    // No bounds check.
    Orvex::Colour& GetPixel(std::uint64_t x, std::uint64_t y) { return pixels_[x + y * width_]; }
    const Orvex::Colour& GetPixel(std::uint64_t x, std::uint64_t y) const { return pixels_[x + y * width_]; }
    std::vector<Orvex::Colour>& GetPixels() { return pixels_; }
    const std::vector<Orvex::Colour>& GetPixels() const { return pixels_; }

    ImageMetadata& GetMetadata() { return *metadata_; }
    const ImageMetadata& GetMetadata() const { return *metadata_; }

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<Orvex::Colour> pixels_;
    std::wstring name_;
    bool valid_ = false;
    std::unique_ptr<ImageMetadata> metadata_;
};

namespace Orvex {

// Converts the region [x0, x0 + width) x [y0, y0 + height) of the bitmap (cut to the bitmap)
// through the correction's linearisation into `out`, resized to width x height. Standard
// 32-bit, RGB16, RGBA16, RGBF and RGBAF bitmaps; false for any other type.
bool BitmapToColours(FIBITMAP* bitmap, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                     std::uint32_t height, std::vector<Colour>& out,
                     const ColourCorrection::ColourCorrectionManager& correction);

} // namespace Orvex
