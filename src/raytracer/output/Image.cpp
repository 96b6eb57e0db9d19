/*
 * Fills images from files, memory buffers or ready bitmaps, and converts bitmap pixels into linear
 * colours. Both load paths clear old pixels, decode to a bitmap and pass it to FromBitmap, which
 * reads the metadata packet, sizes the pixel store and calls BitmapToColours. That function picks
 * a pixel reader by bitmap type and lets ConvertRows walk the rows through the correction. Its
 * result decides whether the image counts as valid.
 */
#include "output/Image.h"

#include "foundation/ColourCorrection.h"
#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "output/ImageLoading.h"
#include "output/MetadataPacket.h"
#include "platform/XmpPacket.h"

#include <algorithm>
#include <cstring>

namespace {

// The bitmap's XMP packet, empty when it has none.
std::string BitmapPacket(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_XMP, bitmap, "XMLPacket", &tag) || tag == nullptr)
        return {};
    const char* const value = static_cast<const char*>(FreeImage_GetTagValue(tag));
    if (value == nullptr)
        return {};
    // The length is bounded by the tag as well as by a terminator, so a value stored without a
    // trailing NUL is not read past its end.
    return std::string(value, strnlen(value, FreeImage_GetTagLength(tag)));
}

} // namespace

Image::Image() : metadata_(std::make_unique<ImageMetadata>()) {}

Image::Image(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), pixels_(std::size_t{width} * height), valid_(true),
      metadata_(std::make_unique<ImageMetadata>())
{
}

// Delegating to the default constructor creates metadata_ first, which FromBitmap dereferences
// during the load.
Image::Image(const std::wstring& file, const Orvex::ColourCorrection::ColourCorrectionManager* correction) : Image()
{
    LoadFromFile(file, correction);
}

Image::Image(const Image& other)
    : width_(other.width_), height_(other.height_), pixels_(other.pixels_), name_(other.name_), valid_(other.valid_),
      metadata_(std::make_unique<ImageMetadata>(*other.metadata_))
{
}

Image& Image::operator=(const Image& other)
{
    // The copy is completed in a temporary and then moved in, so an allocation failure leaves this
    // image unchanged.
    if (this != &other)
        *this = Image(other);
    return *this;
}

Image::~Image() = default;

void Image::Clear()
{
    pixels_.clear();
    pixels_.shrink_to_fit();
    name_.clear();
    width_ = 0;
    height_ = 0;
    valid_ = false;
}

bool Image::LoadFromFile(const std::wstring& file, const Orvex::ColourCorrection::ColourCorrectionManager* correction)
{
    // Built before Clear, which erases name_. A name of "a/" and a file "b.png" give "a/b.png".
    const std::wstring name = name_ + file;
    Orvex::InstallFreeImageMessageHandler();
    if (!pixels_.empty())
        Clear();
    name_ = name;
    platform::BitmapPtr bitmap = Orvex::LoadImageFromFile(file);
    if (!bitmap)
        return false;
    if (correction != nullptr)
        return FromBitmap(std::move(bitmap), *correction);
    // The temporary identity correction lives until the full expression ends, so the reference is
    // valid throughout FromBitmap.
    return FromBitmap(std::move(bitmap), Orvex::ColourCorrection::DefaultColourCorrection());
}

bool Image::LoadFromMemory(const std::vector<std::uint8_t>& bytes)
{
    Orvex::InstallFreeImageMessageHandler();
    if (!pixels_.empty())
        Clear();
    name_ = L"<memory buffer>";
    if (platform::BitmapPtr bitmap = Orvex::DecodeImageMemory(bytes))
        FromBitmap(std::move(bitmap), Orvex::ColourCorrection::DefaultColourCorrection());
    return valid_;
}

bool Image::FromBitmap(platform::BitmapPtr bitmap, const Orvex::ColourCorrection::ColourCorrectionManager& correction)
{
    const std::string packet = BitmapPacket(bitmap.get());
    if (!packet.empty()) {
        // A frame or texture with a broken packet is still a picture.
        try {
            // Only XmpError is absorbed here; an exception of another kind leaves FromBitmap
            // before the pixels are touched.
            Orvex::ReadMetadataPacket(packet, *metadata_);
        } catch (const platform::XmpError& error) {
            Orvex::LogLineStamped(Orvex::GetLogstream(), std::string("Image metadata ignored: ") + error.what());
        }
    }
    width_ = FreeImage_GetWidth(bitmap.get());
    height_ = FreeImage_GetHeight(bitmap.get());
    pixels_.resize(std::size_t{width_} * height_);
    // Size and storage are set before the conversion, so a bitmap of an unsupported type leaves
    // the image with its dimensions but not valid.
    valid_ = Orvex::BitmapToColours(bitmap.get(), 0, 0, width_, height_, pixels_, correction);
    return valid_;
}

namespace Orvex {

namespace {

constexpr float kWordToUnit = 1.0f / 65535.0f;

// `convert` reads pixel x of a scan line as a colour. The ends x1 and y1 are exclusive, and
// `width` is the row stride of `out`, not the number of columns converted, so a region cut at the
// right edge still lands in the right rows.
template <class Convert>
void ConvertRows(FIBITMAP* bitmap, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                 std::uint32_t width, std::vector<Colour>& out,
                 const ColourCorrection::ColourCorrectionManager& correction, Convert convert)
{
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (std::uint32_t y = y0; y < y1; ++y) {
        const BYTE* const line = FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - y));
        Colour* const row = out.data() + std::size_t{y - y0} * width;
        for (std::uint32_t x = x0; x < x1; ++x)
            row[x - x0] = correction.LineariseInput(convert(line, x));
    }
}

} // namespace

bool BitmapToColours(FIBITMAP* bitmap, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                     std::uint32_t height, std::vector<Colour>& out,
                     const ColourCorrection::ColourCorrectionManager& correction)
{
    if (out.size() != std::size_t{width} * height)
        out.resize(std::size_t{width} * height);
    // The sums are 64-bit so they cannot wrap: 4294967290 + 10 stays 4294967300 instead of
    // becoming 4. A region that starts beyond the bitmap ends before it starts, and the loops then
    // do nothing.
    const std::uint32_t x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{x0} + width, FreeImage_GetWidth(bitmap)));
    const std::uint32_t y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{y0} + height, FreeImage_GetHeight(bitmap)));

    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        // The reader below steps four bytes per pixel, so other depths must be converted
        // beforehand, as DecodeImageMemory does.
        if (FreeImage_GetBPP(bitmap) != 32)
            return false;
        ConvertRows(bitmap, x0, y0, x1, y1, width, out, correction, [](const BYTE* line, std::uint32_t x) {
            // The FI_RGBA indices hide the channel order in memory, which differs between
            // platforms.
            const BYTE* const p = line + std::size_t{x} * 4;
            return Colour(p[FI_RGBA_RED] * kByteToUnit, p[FI_RGBA_GREEN] * kByteToUnit, p[FI_RGBA_BLUE] * kByteToUnit,
                          p[FI_RGBA_ALPHA] * kByteToUnit);
        });
        return true;
    case FIT_RGB16:
        ConvertRows(bitmap, x0, y0, x1, y1, width, out, correction, [](const BYTE* line, std::uint32_t x) {
            const FIRGB16& p = reinterpret_cast<const FIRGB16*>(line)[x];
            return Colour(p.red * kWordToUnit, p.green * kWordToUnit, p.blue * kWordToUnit, 1.0f);
        });
        return true;
    case FIT_RGBA16:
        ConvertRows(bitmap, x0, y0, x1, y1, width, out, correction, [](const BYTE* line, std::uint32_t x) {
            const FIRGBA16& p = reinterpret_cast<const FIRGBA16*>(line)[x];
            return Colour(p.red * kWordToUnit, p.green * kWordToUnit, p.blue * kWordToUnit, p.alpha * kWordToUnit);
        });
        return true;
    case FIT_RGBF:
        ConvertRows(bitmap, x0, y0, x1, y1, width, out, correction, [](const BYTE* line, std::uint32_t x) {
            // Float samples are not scaled, so values above 1 reach the correction as stored.
            const FIRGBF& p = reinterpret_cast<const FIRGBF*>(line)[x];
            return Colour(p.red, p.green, p.blue, 1.0f);
        });
        return true;
    case FIT_RGBAF:
        ConvertRows(bitmap, x0, y0, x1, y1, width, out, correction, [](const BYTE* line, std::uint32_t x) {
            const FIRGBAF& p = reinterpret_cast<const FIRGBAF*>(line)[x];
            return Colour(p.red, p.green, p.blue, p.alpha);
        });
        return true;
    default:
        return false;
    }
}

} // namespace Orvex
