/*
 * Turns an image into a FreeImage bitmap and writes it to disk through a temporary file.
 * SaveImageByExtension picks a file format and a pixel format from the path and hands over to
 * SaveImageToFile, which checks the path, the image and the format pair before it builds an 8-bit,
 * 16-bit or float bitmap. SaveImage then attaches the metadata packet for some file formats, and
 * WriteBitmap streams the bitmap to a file that takes the target's place on commit. Bitmaps are
 * held by owning pointers, and a null one stands for a failed allocation or conversion.
 */
#include "output/ImageSaving.h"

#include "foundation/ColourCorrection.h"
#include "foundation/FileSystemPath.h"
#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "foundation/ParallelFor.h"
#include "foundation/StringConversions.h"
#include "output/ImageLoading.h"
#include "output/MetadataPacket.h"
#include "platform/FreeImageStreamIO.h"
#include "platform/ReplacingFile.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>

namespace Orvex {

namespace {

using ColourCorrection::ColourCorrectionManager;

// One file ending with the pixel format for either alpha choice. Where both columns agree, a
// request for alpha has no effect: .jpg gives RGB24 either way.
struct ExtensionRow {
    const wchar_t* extension;
    int fileFormat;
    int withoutAlpha;
    int withAlpha;
};

// No ending here is the tail of another (a .jpeg path does not end in .jpg), so the order of rows
// does not matter. Each pair of formats must also pass IsValidSaveFormat, or saving by that
// extension is refused.
constexpr std::array kExtensions{
    ExtensionRow{L".gif", ImageFileFormat::GIF, ImagePixelFormat::Palette8, ImagePixelFormat::Palette8},
    ExtensionRow{L".jpg", ImageFileFormat::JPEG, ImagePixelFormat::RGB24, ImagePixelFormat::RGB24},
    ExtensionRow{L".jpeg", ImageFileFormat::JPEG, ImagePixelFormat::RGB24, ImagePixelFormat::RGB24},
    ExtensionRow{L".bmp", ImageFileFormat::BMP, ImagePixelFormat::RGB24, ImagePixelFormat::RGBA32},
    ExtensionRow{L".tga", ImageFileFormat::TARGA, ImagePixelFormat::RGB24, ImagePixelFormat::RGBA32},
    ExtensionRow{L".png", ImageFileFormat::PNG, ImagePixelFormat::RGB16, ImagePixelFormat::RGBA16},
    ExtensionRow{L".tif", ImageFileFormat::TIFF, ImagePixelFormat::RGB16, ImagePixelFormat::RGBA16},
    ExtensionRow{L".tiff", ImageFileFormat::TIFF, ImagePixelFormat::RGB16, ImagePixelFormat::RGBA16},
    ExtensionRow{L".hdr", ImageFileFormat::HDR, ImagePixelFormat::RGBF, ImagePixelFormat::RGBF},
    ExtensionRow{L".exr", ImageFileFormat::EXR, ImagePixelFormat::RGBF, ImagePixelFormat::RGBAF},
};

// Indexed by the ImageFileFormat value, so the order must follow that enum: PNG is 3 and FIF_PNG
// sits at index 3.
constexpr std::array<FREE_IMAGE_FORMAT, 16> kFreeImageFormats{
    FIF_BMP, FIF_JPEG, FIF_TARGA, FIF_PNG, FIF_TIFF, FIF_GIF, FIF_J2K, FIF_PBM,
    FIF_PBMRAW, FIF_PPM, FIF_PPMRAW, FIF_PGM, FIF_PGMRAW, FIF_XPM, FIF_EXR, FIF_HDR,
};

bool EndsWithIgnoringCase(const std::wstring& path, const std::wstring& ending)
{
    // The subtraction below is unsigned and would wrap for a path shorter than the ending.
    if (path.size() < ending.size())
        return false;
    // A default-constructed locale is the current global one, so the case folding follows it.
    const std::locale locale;
    const std::size_t start = path.size() - ending.size();
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(path[start + i], locale) != std::tolower(ending[i], locale))
            return false;
    return true;
}

void LogStamped(const char* text)
{
    LogLineStamped(GetLogstream(), text);
}

// All four channels into [0, 1], NaN to 0.
constexpr Colour UnitColour(const Colour& c)
{
    return ClampColour(c, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
}

// Image row y is bitmap scan line height - 1 - y, so the file shows the image upright. Rows
// are independent, so they are converted on the worker team; a save never waits for a loop
// that holds the team (a render pass, or a saving worker's own loop) and converts alone then.
template <class Pixel, class Store>
void FillBitmap(FIBITMAP* bitmap, const Image& image, Store store)
{
    const std::uint32_t width = image.GetWidth();
    const std::uint32_t height = image.GetHeight();
    const auto fillRow = [&](std::uint64_t y) {
        Pixel* const line = reinterpret_cast<Pixel*>(FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - y)));
        const Colour* const row = image.GetPixels().data() + y * width;
        for (std::uint32_t x = 0; x < width; ++x)
            store(line[x], row[x]);
    };
    ParallelForOrHere(0, height, fillRow);
}

// One pixel of a 32-bit bitmap. The FI_RGBA_ constants index it, so the channel order is the one
// FreeImage uses on the platform.
struct Bgra {
    BYTE bytes[4];
};

// Fills a 32-bit bitmap first and derives the smaller pixel formats from it, so correction and
// rounding are written once. Returns null when an allocation or a conversion fails.
platform::BitmapPtr EightBitBitmap(int pixelFormat, const Image& image, const ColourCorrectionManager& correction)
{
    const int width = static_cast<int>(image.GetWidth());
    const int height = static_cast<int>(image.GetHeight());
    platform::BitmapPtr full(FreeImage_Allocate(width, height, 32));
    if (!full)
        return nullptr;
    FillBitmap<Bgra>(full.get(), image, [&correction](Bgra& p, const Colour& c) {
        // The clamp comes first, so the correction sees values in [0, 1] and no NaN.
        const Colour out = correction.CorrectForOutput(UnitColour(c));
        // Adding 0.5 before the cast rounds to the nearest byte: 0.5 becomes 128, and 1.0 becomes
        // 255.5, which is cut to 255.
        const auto byte = [](float x) { return static_cast<BYTE>(x * 255.0f + 0.5f); };
        p.bytes[FI_RGBA_BLUE] = byte(out.b);
        p.bytes[FI_RGBA_GREEN] = byte(out.g);
        p.bytes[FI_RGBA_RED] = byte(out.r);
        p.bytes[FI_RGBA_ALPHA] = byte(out.a);
    });
    // This copy has no alpha. The palette and RGB24 cases use it; the other cases go back to the
    // full bitmap.
    platform::BitmapPtr rgb(FreeImage_ConvertTo24Bits(full.get()));
    if (!rgb)
        return nullptr;
    switch (pixelFormat) {
    case ImagePixelFormat::Palette8:
        return platform::BitmapPtr(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT));
    case ImagePixelFormat::RGB565:
        return platform::BitmapPtr(FreeImage_ConvertTo16Bits565(full.get()));
    case ImagePixelFormat::RGB24:
        return rgb;
    // RGBA32 ends here, because SaveImageToFile sends the deeper formats to the other two
    // builders.
    default:
        return full;
    }
}

// Same clamp and correction as for 8 bits, but written straight into the final pixel type, so no
// conversion follows.
platform::BitmapPtr SixteenBitBitmap(bool alpha, const Image& image, const ColourCorrectionManager& correction)
{
    platform::BitmapPtr bitmap(FreeImage_AllocateT(alpha ? FIT_RGBA16 : FIT_RGB16, static_cast<int>(image.GetWidth()),
                                                   static_cast<int>(image.GetHeight())));
    if (!bitmap)
        return nullptr;
    // The fraction is dropped here, where the byte version rounds: 0.5 gives 32767.5 and is stored
    // as 32767, while 1.0 gives exactly 65535.
    const auto word = [](float x) { return static_cast<WORD>(x * 65535.0f); };
    if (alpha) {
        FillBitmap<FIRGBA16>(bitmap.get(), image, [&](FIRGBA16& p, const Colour& c) {
            const Colour out = correction.CorrectForOutput(UnitColour(c));
            p = {word(out.r), word(out.g), word(out.b), word(out.a)};
        });
    } else {
        FillBitmap<FIRGB16>(bitmap.get(), image, [&](FIRGB16& p, const Colour& c) {
            const Colour out = correction.CorrectForOutput(UnitColour(c));
            p = {word(out.r), word(out.g), word(out.b)};
        });
    }
    return bitmap;
}

// Takes no correction and does not clamp, so a highlight of 4.0 or a negative value reaches the
// encoder unchanged.
platform::BitmapPtr FloatBitmap(bool alpha, const Image& image)
{
    platform::BitmapPtr bitmap(FreeImage_AllocateT(alpha ? FIT_RGBAF : FIT_RGBF, static_cast<int>(image.GetWidth()),
                                                   static_cast<int>(image.GetHeight())));
    if (!bitmap)
        return nullptr;
    if (alpha)
        FillBitmap<FIRGBAF>(bitmap.get(), image, [](FIRGBAF& p, const Colour& c) { p = {c.r, c.g, c.b, c.a}; });
    else
        FillBitmap<FIRGBF>(bitmap.get(), image, [](FIRGBF& p, const Colour& c) { p = {c.r, c.g, c.b}; });
    return bitmap;
}

bool AttachMetadata(FIBITMAP* bitmap, const Image& image)
{
    // Building the packet can throw, so it is done before the tag exists and there is nothing to
    // release at that point.
    const std::string packet = WriteMetadataPacket(image.GetMetadata());
    FITAG* const tag = FreeImage_CreateTag();
    if (tag == nullptr)
        return false;
    // The terminating zero is counted too: a packet of 300 characters gives 301. Count and length
    // are equal because an ASCII element is one byte.
    const DWORD length = static_cast<DWORD>(packet.size() + 1);
    // The length must be set before the value, since FreeImage_SetTagValue copies as many bytes as
    // the tag's length says. The chain stops at the first call that fails.
    const bool made = FreeImage_SetTagKey(tag, "XMLPacket") && FreeImage_SetTagType(tag, FIDT_ASCII) &&
                      FreeImage_SetTagCount(tag, length) && FreeImage_SetTagLength(tag, length) &&
                      FreeImage_SetTagValue(tag, packet.c_str()) &&
                      FreeImage_SetMetadata(FIMD_XMP, bitmap, "XMLPacket", tag);
    // FreeImage_SetMetadata stores its own copy of the tag, so this one is deleted whether or not
    // the chain succeeded.
    FreeImage_DeleteTag(tag);
    return made;
}

void LogCouldNotOpen(const std::wstring& path)
{
    GetLogstream() << "Could not open \"" << ToUtf8(path) << "\" for writing." << std::endl;
}

// Each early return leaves without Commit, so the target is not replaced. The format must already
// be a valid index of kFreeImageFormats, which SaveImage checks.
bool WriteBitmap(const std::wstring& path, int fileFormat, FIBITMAP* bitmap)
{
    const std::optional<std::filesystem::path> native = FileSystemPathOrLog(path);
    if (!native)
        return false;
    platform::ReplacingFile file{*native};
    if (!file.Opened()) {
        LogCouldNotOpen(path);
        return false;
    }
    // Opened for reading as well as writing, because an encoder may seek back and read what it
    // wrote; binary mode prevents line-end translation. The stream is declared after the replacing
    // file, so on an early return it is closed before that object is destroyed.
    std::fstream stream(file.TemporaryPath(), std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream) {
        LogCouldNotOpen(path);
        return false;
    }
    FreeImageIO io = platform::StreamFreeImageIO();
    const int flags = fileFormat == ImageFileFormat::JPEG ? JPEG_QUALITYSUPERB : 0;
    if (!FreeImage_SaveToHandle(kFreeImageFormats[fileFormat], bitmap, &io, platform::StreamHandle(stream), flags))
        return false;
    // Closing flushes the last buffered bytes, so a write error that shows only now, such as a
    // full disk, is seen by fail() before the commit. Commit returns an error code, which tests
    // true on failure.
    stream.close();
    if (stream.fail() || file.Commit()) {
        LogCouldNotOpen(path);
        return false;
    }
    return true;
}

} // namespace

bool IsValidSaveFormat(int fileFormat, int pixelFormat)
{
    switch (pixelFormat) {
    case ImagePixelFormat::Palette8:
    case ImagePixelFormat::RGB565:
    case ImagePixelFormat::RGB24:
    case ImagePixelFormat::RGBA32:
        // Relies on the enum order: BMP (0) to XPM (13) are accepted, which leaves out EXR (14)
        // and HDR (15).
        return fileFormat >= ImageFileFormat::BMP && fileFormat <= ImageFileFormat::XPM;
    case ImagePixelFormat::RGB16:
    case ImagePixelFormat::RGBA16:
        return fileFormat == ImageFileFormat::PNG || fileFormat == ImageFileFormat::TIFF;
    case ImagePixelFormat::RGBF:
    case ImagePixelFormat::RGBAF:
        return fileFormat == ImageFileFormat::TIFF || fileFormat == ImageFileFormat::EXR ||
               fileFormat == ImageFileFormat::HDR;
    default:
        return false;
    }
}

bool SaveImageByExtension(const std::wstring& path, const Image& image, bool alpha,
                          const ColourCorrectionManager* correction)
{
    // A path ending in .PNG with alpha set is saved as PNG with RGBA16.
    for (const ExtensionRow& row : kExtensions)
        if (EndsWithIgnoringCase(path, row.extension))
            return SaveImageToFile(row.fileFormat, alpha ? row.withAlpha : row.withoutAlpha, path, image, correction);
    LogStamped("SaveImageToFile: Unrecognized image file format");
    return false;
}

bool SaveImageToFile(int fileFormat, int pixelFormat, const std::wstring& path, const Image& image,
                     const ColourCorrectionManager* correction)
{
    InstallFreeImageMessageHandler();
    // Refused before any work: a lossy name would write another file.
    if (!FileSystemPathOrLog(path))
        return false;
    // Lives to the end of the function, because the reference below may be bound to it.
    const ColourCorrection::DefaultColourCorrection identity;
    const ColourCorrectionManager& used = correction != nullptr ? *correction : identity;
    if (!image.IsValid()) {
        LogStamped("SaveImageToFile: Invalid image");
        return false;
    }
    if (!IsValidSaveFormat(fileFormat, pixelFormat)) {
        LogStamped("SaveImageToFile: Invalid image type");
        return false;
    }
    platform::BitmapPtr bitmap;
    // Relies on the enum order: 0 to 3 are 8-bit formats, 4 and 5 are 16-bit, 6 and 7 are float.
    // RGB16 (4) fails the first test and passes the second. Other values were refused by
    // IsValidSaveFormat.
    if (pixelFormat <= ImagePixelFormat::RGBA32)
        bitmap = EightBitBitmap(pixelFormat, image, used);
    else if (pixelFormat <= ImagePixelFormat::RGBA16)
        bitmap = SixteenBitBitmap(pixelFormat == ImagePixelFormat::RGBA16, image, used);
    else
        bitmap = FloatBitmap(pixelFormat == ImagePixelFormat::RGBAF, image);
    // A null bitmap skips SaveImage. The bitmap is only lent to the call and is freed here on
    // return.
    const bool saved = bitmap && SaveImage(path, fileFormat, image, bitmap.get());
    if (!saved)
        LogStamped("SaveImageToFile: Image save failed");
    return saved;
}

bool SaveImage(const std::wstring& path, int fileFormat, const Image& image, FIBITMAP* bitmap)
{
    // Callers can come here directly with their own bitmap, so the index into kFreeImageFormats is
    // checked again.
    if (fileFormat < 0 || fileFormat >= static_cast<int>(kFreeImageFormats.size()))
        return false;
    // An exception from the metadata packet or the file code becomes a false return.
    try {
        // The packet is attached before a file is created, so a failure here leaves the disk
        // untouched.
        if (fileFormat == ImageFileFormat::JPEG || fileFormat == ImageFileFormat::PNG ||
            fileFormat == ImageFileFormat::TIFF) {
            if (!AttachMetadata(bitmap, image)) {
                GetLogstream() << "SaveImage: Failed to set meta data" << std::endl;
                return false;
            }
        }
        return WriteBitmap(path, fileFormat, bitmap);
    } catch (...) {
        return false;
    }
}

} // namespace Orvex
