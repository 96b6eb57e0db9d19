#pragma once
// The image a save of the render writes: every image pixel's reconstruction-filtered colour,
// with the render's metadata.
#include "foundation/Colour.h"
#include "foundation/Grid.h"

#include <cstdint>
#include <string>

namespace Orvex {

class Filter;

// Writes the image of the display-range colours, or of the float ones for a path ending ".hdr"
// or ".exr", with the render region, the scene changes since the last save, the samples traced
// since it and the display gamma in its metadata. The caller holds the colour-correction lock and
// keeps the grids as they are. False when it could not be written.
bool SaveFramebufferImage(const std::wstring& path, bool alpha, const Grid<Colour>& displayColours,
                          const Grid<Colour>& floatColours, const Filter& filter, std::uint64_t tracedSamples);

} // namespace Orvex
