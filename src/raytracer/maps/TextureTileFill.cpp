/*
 * Copies one tile of a FreeImage bitmap into a tile buffer, either byte for byte or converted to
 * float colours. The float path picks a pixel type and a matching converter from the image type
 * and passes both to one template loop, which clips the tile to the image and turns the rows over.
 * Both entry points size the buffer themselves, so a caller can pass the same vector again for
 * tile after tile.
 */
#include "maps/TextureTileFill.h"

#include "maps/TextureCacheFile.h"
#include "output/ImageLoading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Orvex {

namespace {

// Dividing by 65535 maps the full 16-bit range onto 0 to 1, so 13107 becomes 0.2.
Colour FromRGB16(const FIRGB16& p) { return {p.red / 65535.0f, p.green / 65535.0f, p.blue / 65535.0f, 1.0f}; }
Colour FromRGBA16(const FIRGBA16& p)
{
    return {p.red / 65535.0f, p.green / 65535.0f, p.blue / 65535.0f, p.alpha / 65535.0f};
}
Colour FromRGBF(const FIRGBF& p) { return {p.red, p.green, p.blue, 1.0f}; }
Colour FromRGBAF(const FIRGBAF& p) { return {p.red, p.green, p.blue, p.alpha}; }
Colour FromGrey16(const WORD& p) { return Colour(p / 65535.0f); }
Colour FromGreyF(const float& p) { return Colour(p); }

template <class Pixel, class Convert>
void FillRegion(FIBITMAP* bitmap, unsigned left, unsigned top, std::vector<Colour>& tile, Convert convert)
{
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    // For an image 100 pixels wide and left = 64 the columns end at 100, so 36 of the 64 texels in
    // a row are written.
    const unsigned rowEnd = std::min(top + kTileSide, height);
    const unsigned columnEnd = std::min(left + kTileSide, width);
    for (unsigned row = top; row < rowEnd; ++row) {
        // The first stored scan line is the bottom row.
        const auto* const line =
            reinterpret_cast<const Pixel*>(FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - row)));
        // Rows stay kTileSide texels apart even where the image cuts the tile short.
        Colour* const out = tile.data() + (row - top) * kTileSide;
        for (unsigned column = left; column < columnEnd; ++column)
            out[column - left] = convert(line[column]);
    }
}

} // namespace

void FillByteTile(FIBITMAP* bitmap, unsigned left, unsigned top, std::vector<Colour8>& tile)
{
    // Kept per thread, so its memory is reused between calls and threads never share it.
    thread_local std::vector<std::uint32_t> words;
    CopyBitmapTile(bitmap, left, top, words);
    tile.resize(kTileTexels);
    // 0xRRGGBBAA little-endian is the byte order alpha, blue, green, red.
    std::memcpy(static_cast<void*>(tile.data()), words.data(), kTileTexels * sizeof(Colour8));
}

bool FillFloatTile(FIBITMAP* bitmap, unsigned left, unsigned top, std::vector<Colour>& tile)
{
    // Only a buffer of the wrong size is reset to opaque black.
    if (tile.size() != kTileTexels)
        tile.assign(kTileTexels, Colour{0.0f, 0.0f, 0.0f, 1.0f});
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_RGB16:
        FillRegion<FIRGB16>(bitmap, left, top, tile, FromRGB16);
        return true;
    case FIT_RGBA16:
        FillRegion<FIRGBA16>(bitmap, left, top, tile, FromRGBA16);
        return true;
    case FIT_RGBF:
        FillRegion<FIRGBF>(bitmap, left, top, tile, FromRGBF);
        return true;
    case FIT_RGBAF:
        FillRegion<FIRGBAF>(bitmap, left, top, tile, FromRGBAF);
        return true;
    case FIT_UINT16:
        FillRegion<WORD>(bitmap, left, top, tile, FromGrey16);
        return true;
    case FIT_FLOAT:
        FillRegion<float>(bitmap, left, top, tile, FromGreyF);
        return true;
    default:
        return false;
    }
}

} // namespace Orvex
