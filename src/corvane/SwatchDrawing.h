#pragma once
// What the pixel info swatch paints, as a list of filled rectangles in the order they are
// painted: the button face, the bevel, the colour (or a checkerboard without one) and a small
// red cross at each sample position.
#include <vector>

#include "corvane/SamplePositions.h"

namespace Orvex {

// A rectangle whose right and bottom edges lie just outside it.
struct SwatchRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool operator==(const SwatchRect&) const = default;
};

enum class SwatchPaint { ButtonFace, ButtonShadow, White, Black, Red, Colour };

struct SwatchFill {
  SwatchRect rect;
  SwatchPaint paint = SwatchPaint::ButtonFace;

  bool operator==(const SwatchFill&) const = default;
};

// The whole swatch over `client`.
std::vector<SwatchFill> SwatchDrawing(const SwatchRect& client, bool hasColour, const SamplePositions& samples);

}  // namespace Orvex
