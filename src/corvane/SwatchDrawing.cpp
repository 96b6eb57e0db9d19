/*
 * Describes a colour swatch as a list of filled rectangles, without drawing anything itself. The
 * list is in painting order: the background, a two-pixel bevel, the face, then the sample marks,
 * with later fills covering earlier ones. Right and bottom edges are exclusive throughout.
 */
#include "corvane/SwatchDrawing.h"

#include <utility>

namespace Orvex {
namespace {

SwatchRect Deflate(const SwatchRect& rect, int by) {
  return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

// A one-pixel frame: the top and left edges in `topLeft`, the bottom and right edges (which
// take the corners they share with the others) in `bottomRight`.
void SwatchFrame(const SwatchRect& rect, SwatchPaint topLeft, SwatchPaint bottomRight,
                 std::vector<SwatchFill>& fills) {
  fills.push_back({{rect.left, rect.top, rect.right - 1, rect.top + 1}, topLeft});
  fills.push_back({{rect.left, rect.top, rect.left + 1, rect.bottom - 1}, topLeft});
  // For a rectangle from 0 to 10 the top and left fills stop before pixel 9, which leaves column 9
  // and row 9 whole for these two.
  fills.push_back({{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight});
  fills.push_back({{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight});
}

void SwatchBevel(const SwatchRect& item, std::vector<SwatchFill>& fills) {
  SwatchFrame(item, SwatchPaint::White, SwatchPaint::Black, fills);
  SwatchFrame(Deflate(item, 1), SwatchPaint::ButtonFace, SwatchPaint::ButtonShadow, fills);
}

// Without a colour: two by two squares split by one-pixel lines of the button face.
void PaintFace(const SwatchRect& face, bool hasColour, std::vector<SwatchFill>& fills) {
  if (hasColour) {
    fills.push_back({face, SwatchPaint::Colour});
    return;
  }
  // The pixel at the middle is left unpainted and shows the background: a face from 4 to 24 has
  // squares at 4 to 13 and 15 to 23, with the line at 14.
  const int mx = (face.left + face.right) / 2;
  const int my = (face.top + face.bottom) / 2;
  fills.push_back({{face.left, face.top, mx, my}, SwatchPaint::Black});
  fills.push_back({{mx + 1, face.top, face.right, my}, SwatchPaint::White});
  fills.push_back({{mx + 1, my + 1, face.right, face.bottom}, SwatchPaint::Black});
  fills.push_back({{face.left, my + 1, mx, face.bottom}, SwatchPaint::White});
}

void SwatchSampleMarks(const SwatchRect& face, const SamplePositions& samples, std::vector<SwatchFill>& fills) {
  const float width = samples.extent.x;
  const float height = samples.extent.y;
  for (const Vector2& p : samples.points) {
    // Maps the extent around the centre onto the face, y pointing up. With centre 0.5, extent 1
    // and a face from 4 to 24, a sample at 0.75 lands on x = 19 and y = 9.
    const int x = static_cast<int>(face.left + (face.right - face.left) *
                                                   ((p.x - samples.centre.x + width / 2) / width));
    const int y = static_cast<int>(face.bottom - (face.bottom - face.top) *
                                                     ((p.y - samples.centre.y + height / 2) / height));
    // A plus of five pixels, not clipped to the face: a sample on the right edge of the extent
    // reaches two pixels beyond it.
    for (const auto& [px, py] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}, {x, y}}) {
      fills.push_back({{px, py, px + 1, py + 1}, SwatchPaint::Red});
    }
  }
}

}  // namespace

std::vector<SwatchFill> SwatchDrawing(const SwatchRect& client, bool hasColour, const SamplePositions& samples) {
  std::vector<SwatchFill> fills{{client, SwatchPaint::ButtonFace}};
  SwatchBevel(client, fills);
  // Two pixels for the bevel and two more where the background stays visible around the face.
  const SwatchRect face = Deflate(client, 4);
  PaintFace(face, hasColour, fills);
  SwatchSampleMarks(face, samples, fills);
  return fills;
}

}  // namespace Orvex
