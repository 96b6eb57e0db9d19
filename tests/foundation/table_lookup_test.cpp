/*
 * Checks two ways of reading a float table with a coordinate from 0 to 1: blending neighbouring
 * entries, and taking the entry at or below. Outside that range the end entries hold, not-a-number
 * gives the first entry, and an empty table gives 0.
 */
#include "foundation/TableLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace Orvex;

TEST(PiecewiseLinearLookup, InterpolatesAndHoldsTheEnds)
{
    const std::vector<float> two{1, 3};
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, expected;
    };
    // The coordinate is scaled by the last index, here 1, so 0.25 lies a quarter of the way from 1
    // to 3, at 1.5.
    const Case cases[] = {
        {0.25f, 1.5f}, {0.0f, 1.0f}, {1.0f, 3.0f}, {7.0f, 3.0f}, {-2.0f, 1.0f},
        // Far out of range must not reach the integer conversion.
        {1e30f, 3.0f}, {inf, 3.0f}, {-inf, 1.0f}, {std::nanf(""), 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(PiecewiseLinearLookup(two, c.x), c.expected) << c.x;

    const std::vector<float> one{5};
    for (const float x : {-1.0f, 0.0f, 0.5f, 1.0f, 9.0f})
        EXPECT_EQ(PiecewiseLinearLookup(one, x), 5.0f);

    EXPECT_EQ(PiecewiseLinearLookup({}, 0.5f), 0.0f);

    const std::vector<float> ramp{0, 10, 40};
    // 0.75 * 2 = 1.5, halfway between 10 and 40.
    EXPECT_FLOAT_EQ(PiecewiseLinearLookup(ramp, 0.75f), 25.0f);
}

TEST(TableNearestBelow, TakesTheEntryAtOrBelow)
{
    const std::vector<float> table{1, 2, 3, 4};
    struct Case {
        float x, expected;
    };
    // With last index 3, 0.34 scales to 1.02 and takes entry 1, while 0.99 scales to 2.97 and
    // still takes entry 2.
    const Case cases[] = {
        {0.0f, 1}, {0.3f, 1}, {0.34f, 2}, {0.99f, 3}, {1.0f, 4}, {5.0f, 4}, {-1.0f, 1}, {std::nanf(""), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableNearestBelow(table, c.x), c.expected) << c.x;
    EXPECT_EQ(TableNearestBelow({}, 0.5f), 0.0f);
}

} // namespace
