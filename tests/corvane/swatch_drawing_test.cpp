/*
 * These tests read a swatch drawing as an ordered list of filled rectangles, where later fills
 * cover earlier ones. They replay the list for chosen pixels of one 40 by 30 client area and
 * compare the paint that ends up on top. That checks the bevel, the face with and without a
 * colour, and the crosses that mark sample positions, without a window.
 */
#include "corvane/SwatchDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Orvex {
namespace {

// The paint of one pixel: the last fill that covers it.
SwatchPaint PaintAt(const std::vector<SwatchFill>& fills, int x, int y) {
  // A pixel that no fill covers also reads as ButtonFace, so that answer alone does not prove a
  // fill was there.
  SwatchPaint paint = SwatchPaint::ButtonFace;
  for (const SwatchFill& fill : fills) {
    // Right and bottom are exclusive: a rectangle from 4 to 36 covers the pixels 4 to 35.
    if (x >= fill.rect.left && x < fill.rect.right && y >= fill.rect.top && y < fill.rect.bottom) paint = fill.paint;
  }
  return paint;
}

const SwatchRect Client{0, 0, 40, 30};

TEST(SwatchDrawing, BevelIsWhiteAboveBlackBelowWithShadowInside) {
  const auto fills = SwatchDrawing(Client, true, {});
  struct Case {
    int x, y;
    SwatchPaint paint;
  };
  // The last column is 39 and the last row 29. Black owns both ends it shares with white, so white
  // stops at 38 and 28. The colour fills (4, 4) to (35, 25), and the pixels just past it are
  // button face again.
  const Case cases[] = {
      {0, 0, SwatchPaint::White},   {38, 0, SwatchPaint::White},  {0, 28, SwatchPaint::White},
      {39, 0, SwatchPaint::Black},  {0, 29, SwatchPaint::Black},  {39, 29, SwatchPaint::Black},
      {1, 1, SwatchPaint::ButtonFace}, {38, 1, SwatchPaint::ButtonShadow}, {1, 28, SwatchPaint::ButtonShadow},
      {2, 2, SwatchPaint::ButtonFace}, {3, 3, SwatchPaint::ButtonFace}, {4, 4, SwatchPaint::Colour},
      {35, 25, SwatchPaint::Colour}, {36, 25, SwatchPaint::ButtonFace}, {35, 26, SwatchPaint::ButtonFace},
  };
  for (const Case& c : cases) EXPECT_EQ(PaintAt(fills, c.x, c.y), c.paint) << c.x << "," << c.y;
}

TEST(SwatchDrawing, WithoutAColourTheFaceIsACheckerboardSplitByFaceLines) {
  // Face (4, 4) to (36, 26): split at x 20 and y 15.
  const auto fills = SwatchDrawing(Client, false, {});
  struct Case {
    int x, y;
    SwatchPaint paint;
  };
  // Column 20 and row 15 are the dividing lines; the pixels on either side, such as 19 and 21,
  // belong to the squares.
  const Case cases[] = {
      {4, 4, SwatchPaint::Black},   {19, 14, SwatchPaint::Black}, {21, 4, SwatchPaint::White},
      {35, 14, SwatchPaint::White}, {21, 16, SwatchPaint::Black}, {35, 25, SwatchPaint::Black},
      {4, 16, SwatchPaint::White},  {19, 25, SwatchPaint::White}, {20, 10, SwatchPaint::ButtonFace},
      {10, 15, SwatchPaint::ButtonFace}, {20, 15, SwatchPaint::ButtonFace},
  };
  for (const Case& c : cases) EXPECT_EQ(PaintAt(fills, c.x, c.y), c.paint) << c.x << "," << c.y;
  EXPECT_TRUE(std::none_of(fills.begin(), fills.end(), [](const SwatchFill& f) { return f.paint == SwatchPaint::Colour; }));
}

TEST(SwatchDrawing, SamplesAreMarkedWithACrossWhereTheyLieInThePixel) {
  SamplePositions samples;
  // The extent is the full width and height around the centre, so x runs from 3.0 to 3.5 over the
  // 32 pixels of the face. 3.375 is 0.75 across, 4 + 0.75 * 32 = 28. y runs upwards from 1.0, so
  // 1.1875 lands at 26 - 0.75 * 22 = 9.5.
  samples.extent = {0.5f, 0.25f};
  samples.centre = {3.25f, 1.125f};
  samples.points = {
      {3.25f, 1.125f},  // the centre: the face's middle (20, 15)
      {3.0f, 1.0f},     // left and bottom edges: (4, 26)
      {3.375f, 1.1875f},  // three quarters across and up: (28, 9.5), truncated
  };
  const auto fills = SwatchDrawing(Client, true, samples);
  std::vector<SwatchFill> marks;
  std::copy_if(fills.begin(), fills.end(), std::back_inserter(marks),
               [](const SwatchFill& f) { return f.paint == SwatchPaint::Red; });
  // Three samples, each a cross of five one-pixel fills.
  ASSERT_EQ(marks.size(), 15u);
  for (const auto& [x, y] : {std::pair{20, 15}, {4, 26}, {28, 9}}) {
    // The cross at (4, 26) reaches (3, 26) and (4, 27), outside the face, so this also checks that
    // marks are not clipped to it.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
      EXPECT_EQ(PaintAt(fills, x + dx, y + dy), SwatchPaint::Red) << x + dx << "," << y + dy;
    }
    for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, 1}}) {
      EXPECT_NE(PaintAt(fills, x + dx, y + dy), SwatchPaint::Red) << x + dx << "," << y + dy;
    }
  }
  for (const SwatchFill& mark : marks) {
    EXPECT_EQ(mark.rect.right - mark.rect.left, 1);
    EXPECT_EQ(mark.rect.bottom - mark.rect.top, 1);
  }
}

}  // namespace
}  // namespace Orvex
