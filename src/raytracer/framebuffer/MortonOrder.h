#pragma once
// Orders image-plane positions along the Morton curve of the pixels they fall in, so that
// consecutive positions, and so each worker's packets of four and the packets after them,
// cover neighbouring pixels: the four pixels of every aligned 2 x 2 block come together.
#include "foundation/Vector.h"

#include <cstdint>
#include <vector>

namespace Orvex {

// Stable: positions in one pixel keep their order. Pixels are found as the sample tracer
// files samples, for a width x height image. Runs on the worker team, so it is called from
// outside it.
void SortByPixelMortonCode(std::vector<Vector2>& positions, std::uint32_t width, std::uint32_t height);

} // namespace Orvex
