#include "foundation/Blackbody.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Orvex;

// Expected values were summed separately, in double precision, straight from the
// published 5 nm colour-matching table.
struct BlackbodyCase {
    float kelvin, brightness;
    Vector3 xyz;
    Colour rgb;
};

const BlackbodyCase kCases[] = {
    {1000, 1, {1.857748f, 1, 0.007868464f}, {4.478888f, 0.07568536f, -0.09233572f, 1}},
    {2700, 1, {1.108352f, 1, 0.2953564f}, {1.907182f, 0.8139964f, 0.1699048f, 1}},
    {6500, 1, {0.9645445f, 1, 1.093507f}, {1.043276f, 0.9865524f, 1.005728f, 1}},
    {6500, 2.5f, {2.411361f, 2.5f, 2.733767f}, {2.60819f, 2.466381f, 2.514319f, 1}},
    {12000, 0.5f, {0.4908141f, 0.5f, 0.8048514f}, {0.4206478f, 0.4957224f, 0.7762068f, 1}},
    {40000, 1, {1.02004f, 1, 2.082193f}, {0.7302155f, 0.9738484f, 2.054079f, 1}},
};

void ExpectNearRelative(float actual, float expected, const char* what)
{
    EXPECT_NEAR(actual, expected, 1e-4f * std::fmax(1.0f, std::fabs(expected))) << what;
}

TEST(BlackbodyColour, MatchesTheTableIntegral)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kelvin);
        Vector3 xyz;
        const Colour rgb = BlackbodyColour(c.kelvin, c.brightness, &xyz);
        ExpectNearRelative(xyz.x, c.xyz.x, "X");
        ExpectNearRelative(xyz.y, c.xyz.y, "Y");
        ExpectNearRelative(xyz.z, c.xyz.z, "Z");
        ExpectNearRelative(rgb.r, c.rgb.r, "r");
        ExpectNearRelative(rgb.g, c.rgb.g, "g");
        ExpectNearRelative(rgb.b, c.rgb.b, "b");
        EXPECT_EQ(rgb.a, 1.0f);
    }
}

TEST(BlackbodyColour, TemperaturesBelow1000KAreRaised)
{
    for (const float cold : {500.0f, 0.0f, -300.0f, std::nanf("")}) {
        SCOPED_TRACE(cold);
        EXPECT_EQ(BlackbodyColour(cold, 3.0f), BlackbodyColour(1000.0f, 3.0f));
    }
}

TEST(PlanckRadiance, FollowsPlancksLaw)
{
    // c1 / lambda^5 / (exp(c2 / (lambda T)) - 1) at 500 nm and 5800 K with the CODATA
    // radiation constants c1 = 2 pi h c^2 and c2 = h c / k.
    EXPECT_NEAR(PlanckRadiance(500.0f, 5800.0f) / 8.4452921e13f, 1.0f, 5e-3f);
    // Wien: the peak of 5800 K lies near 500 nm.
    EXPECT_GT(PlanckRadiance(500.0f, 5800.0f), PlanckRadiance(400.0f, 5800.0f));
    EXPECT_GT(PlanckRadiance(500.0f, 5800.0f), PlanckRadiance(650.0f, 5800.0f));
}

} // namespace
