#pragma once
// Fills one 64 x 64 tile of a texture being generated from a bitmap region, rows from the top
// of the image. Only texels inside the image are written; the rest keep what the reused tile
// buffer held.
#include "foundation/Colour.h"

#include <FreeImage.h>

#include <vector>

namespace Orvex {

// A 32-bit standard bitmap: the bytes alpha, blue, green, red of each pixel.
void FillByteTile(FIBITMAP* bitmap, unsigned left, unsigned top, std::vector<Colour8>& tile);
// 16-bit and float RGB(A) as linear colours (16-bit values / 65535, alpha 1 where there is
// none); 16-bit and float greyscale as grey. False, and nothing written, for any other type.
bool FillFloatTile(FIBITMAP* bitmap, unsigned left, unsigned top, std::vector<Colour>& tile);

} // namespace Orvex
