/*
 * Checks the matrix pair that keeps a transform next to its inverse, and the functions that apply
 * such matrices to points and directions. Matrices are written as three axis rows followed by the
 * shift.
 */
#include "scene/TransformPair.h"

#include <gtest/gtest.h>

using namespace Orvex;

namespace {

void ExpectNear(const Point& actual, const Point& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(TransformPair, InverseHalfUndoesTheForwardHalf)
{
    const Matrix3x4 m{0.5f, 2.0f, 0.0f, -1.0f, 0.25f, 3.0f, 0.0f, 1.0f, 1.5f, 7.0f, -2.0f, 4.0f};
    const TransformPair pair = TransformPair::FromMatrix(m);
    for (const Point& p : {Point(0, 0, 0), Point(1, 2, 3), Point(-4, 0.5f, 9)}) {
        ExpectNear(TransformPoint(pair.inverse, TransformPoint(pair.forward, p)), p);
        // Inverted has to offer the inverse as its forward half, so it undoes the transform just
        // as the inverse half does.
        ExpectNear(TransformPoint(pair.Inverted().forward, TransformPoint(pair.forward, p)), p);
    }
}

TEST(TransformPair, ComposeAppliesTheFirstTransformFirst)
{
    const TransformPair shift = TransformPair::FromMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0});
    const TransformPair scale = TransformPair::FromMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0});
    const Point origin;
    // Shift then scale takes 0 to 1 and then to 2; scale then shift leaves 0 at 0 and then moves
    // it to 1.
    EXPECT_EQ(TransformPoint(ComposeTransform(shift, scale).forward, origin), Point(2, 0, 0));
    EXPECT_EQ(TransformPoint(ComposeTransform(scale, shift).forward, origin), Point(1, 0, 0));
    // The inverse runs backwards through both steps: 2 is halved to 1, then shifted back to 0.
    EXPECT_EQ(TransformPoint(ComposeTransform(shift, scale).inverse, Point(2, 0, 0)), origin);

    TransformPair inPlace = shift;
    // In place, the argument is the transform applied second, as in ComposeTransform(shift,
    // scale).
    inPlace.Compose(scale);
    EXPECT_EQ(inPlace.forward, ComposeTransform(shift, scale).forward);
}

TEST(TransformPair, DirectionsIgnoreTheTranslation)
{
    const Matrix3x4 m{0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    EXPECT_EQ(TransformDirection(m, Vector3(1, 0, 0)), Vector3(0, 1, 0));
    // The same input as a point adds the shift: (0, 1, 0) + (5, 6, 7) = (5, 7, 7).
    EXPECT_EQ(TransformPoint(m, Vector3(1, 0, 0)), Vector3(5, 7, 7));
    // Multiplying by the transpose takes the dot product with each axis row, here 1, 0 and 0. As
    // this matrix is a pure turn, that brings the direction back to where it started.
    EXPECT_EQ(TransformByTranspose(m, Vector3(0, 1, 0)), Vector3(1, 0, 0));
}

} // namespace
