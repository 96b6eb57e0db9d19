#pragma once
// Where a pixel's samples lie, for drawing them over the pixel info swatch: the extent is the
// span that maps onto the swatch and the centre the point that maps onto its middle, in the
// same units as the points.
#include <vector>

#include "foundation/Vector.h"

namespace Orvex {

struct SamplePositions {
  std::vector<Vector2> points;
  Vector2 extent;  // width, height
  Vector2 centre;

  bool operator==(const SamplePositions&) const = default;
};

}  // namespace Orvex
