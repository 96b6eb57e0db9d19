/*
 * Checks how colours are clamped, raised to a power and compared.
 */
#include "scene/ColourOperations.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Orvex;

namespace {

TEST(ColourOperations, ClampToValidRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Colour in, out;
    };
    // Colour channels have no upper limit of 1, so 7 stays, but alpha is held to 0..1; infinity
    // becomes FLT_MAX and NaN becomes 0.
    for (const Case& c : {Case{{-1.0f, 0.5f, 7.0f, 2.0f}, {0.0f, 0.5f, 7.0f, 1.0f}},
                          Case{{inf, nan, 0.0f, -0.5f}, {FLT_MAX, 0.0f, 0.0f, 0.0f}}}) {
        EXPECT_EQ(ClampColourToValidRange(c.in), c.out);
    }
}

TEST(ColourOperations, PowerLeavesAlphaAlone)
{
    // The roots of 4 and 9 are 2 and 3, and -1 gives 0.
    EXPECT_EQ(ColourPowClamped({4.0f, -1.0f, 9.0f, 0.25f}, 0.5f), Colour(2.0f, 0.0f, 3.0f, 0.25f));
    EXPECT_TRUE(ColourEquals({1, 2, 3, 4}, {1, 2, 3, 4}));
    EXPECT_FALSE(ColourEquals({1, 2, 3, 4}, {1, 2, 3, 0}));
}

} // namespace
