/*
 * Checks conversion between RGB and HSV, then the determinant, inverse and product of
 * AffineTransform. Hues are compared with a tolerance because sixths are not exact in binary,
 * while the matrix values are chosen so that exact comparison works. Both halves also feed in
 * values with no proper answer, such as infinite colours and a singular matrix.
 */
#include "foundation/AffineTransform.h"
#include "foundation/ColourSpaces.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Orvex::AffineTransform;
using Orvex::Colour;
using Orvex::HSV;

// Pure red has hue 1, not 0; hue 0 marks greys and black. Value is the largest channel and may
// exceed 1: (2, 1, 0) has value 2 and hue (1 / 2) / 6 = 1/12.
TEST(ColourSpaces, HuesRunFromRedAtOneThroughTheSixths) {
  const struct {
    Colour rgb;
    HSV hsv;
  } cases[] = {
      {{1, 0, 0, 1}, {1.0f, 1, 1}},          {{1, 1, 0, 1}, {1.0f / 6, 1, 1}},
      {{0, 1, 0, 1}, {2.0f / 6, 1, 1}},      {{0, 1, 1, 1}, {3.0f / 6, 1, 1}},
      {{0, 0, 1, 1}, {4.0f / 6, 1, 1}},      {{1, 0, 1, 1}, {5.0f / 6, 1, 1}},
      {{0.5f, 0.5f, 0.5f, 0}, {0, 0, 0.5f}}, {{0, 0, 0, 1}, {0, 0, 0}},
      {{2, 1, 0, 1}, {1.0f / 12, 1, 2}},
  };
  for (const auto& c : cases) {
    const HSV hsv = Orvex::RGBToHSV(c.rgb);
    EXPECT_NEAR(hsv.h, c.hsv.h, 1e-6f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
    EXPECT_EQ(hsv.s, c.hsv.s);
    EXPECT_EQ(hsv.v, c.hsv.v);
  }
}

TEST(ColourSpaces, HsvRoundTripsColoursInTheUnitCube) {
  EXPECT_EQ(Orvex::HSVToRGB({1.0f, 1, 1}), Colour(1, 0, 0, 1));
  for (float r = 0; r <= 1; r += 0.125f)
    for (float g = 0; g <= 1; g += 0.25f)
      for (float b = 0; b <= 1; b += 0.1f) {
        // HSV carries no alpha, so the 0.5 passed in is lost and the way back yields 1.
        const Colour back = Orvex::HSVToRGB(Orvex::RGBToHSV({r, g, b, 0.5f}));
        EXPECT_NEAR(back.r, r, 1e-6f);
        EXPECT_NEAR(back.g, g, 1e-6f);
        EXPECT_NEAR(back.b, b, 1e-6f);
        EXPECT_EQ(back.a, 1.0f);
      }
}

TEST(ColourSpaces, ColoursWithoutAHueConvertWithoutUndefinedBehaviour) {
  const float inf = INFINITY;
  // Arithmetic such as inf - inf gives NaN, so only the alpha is checked; the other channels have
  // no dependable value.
  for (const Colour& c : {Colour(inf, 1, 0, 1), Colour(NAN, 0.5f, 0, 1), Colour(inf, inf, 0, 1)}) {
    const HSV hsv = Orvex::RGBToHSV(c);
    const Colour back = Orvex::HSVToRGB(hsv);
    EXPECT_EQ(back.a, 1.0f);
  }
  EXPECT_TRUE(std::isnan(Orvex::HSVToRGB({NAN, 1, 1}).g));
  EXPECT_EQ(Orvex::HSVToRGB({inf, 0, 0}).a, 1.0f);
}

TEST(AffineTransform, DeterminantInverseAndProduct) {
  AffineTransform m;
  // The diagonal gives 2 * 4 * 0.5 = 4. The inverse translation is the negated one scaled by the
  // inverse diagonal: -1 * 0.5, -2 * 0.25 and -3 * 2.
  m.m = {2, 0, 0, 0, 4, 0, 0, 0, 0.5f, 1, 2, 3};
  EXPECT_EQ(m.Determinant(), 4.0f);
  const AffineTransform inverse = m.Inverse();
  EXPECT_EQ(inverse.m, (std::array<float, 12>{0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2, -0.5f, -0.5f, -6}));

  AffineTransform shift;
  shift.m = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  const std::array<float, 12> back = shift.Inverse().m;
  EXPECT_EQ(back[9], -1.0f);
  EXPECT_EQ(back[10], -2.0f);
  EXPECT_EQ(back[11], -3.0f);

  AffineTransform product = m;
  product.MultiplyInPlace(inverse);
  EXPECT_EQ(product, AffineTransform());

  AffineTransform singular;
  // The second row is twice the first, so the determinant is 0. Inverse does not report this;
  // callers have to check for non-finite entries.
  singular.m = {1, 2, 3, 2, 4, 6, 0, 0, 1, 0, 0, 0};
  EXPECT_FALSE(std::isfinite(singular.Inverse().m[0]));
}

}  // namespace
