/*
 * Checks how IES photometric text becomes a table of candela rows and then a function over
 * directions that can be evaluated and sampled. The tests write a text, construct an IESProfile
 * from it, and either read its angles and rows or go on to CreateSphericalFunction. A refused text
 * still gives a usable profile, with two angles, two rows and one log line. Directions point away
 * from the light and the nadir is at negative z. The last test covers the weighted table on its
 * own.
 */
#include "lights/IESProfile.h"

#include "IESTexts.h"
#include "interface/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using namespace test;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;

// The prepared horizontal angles in file degrees, ascending.
std::vector<float> FileDegrees(const std::vector<float>& radians)
{
    // Rounding to hundredths of a degree absorbs the error of the radian conversion, so callers
    // can compare whole vectors exactly: 0.5235988 comes back as 30.
    std::vector<float> degrees;
    for (const float r : radians)
        degrees.push_back(std::round(r / kDegree * 100.0f) / 100.0f);
    return degrees;
}

TEST(IESProfile, RefusedTextsGiveTheUniformProfileAndSayWhy)
{
    const struct {
        std::string text;
        // The words expected between the brackets of the log line.
        const char* reason;
    } cases[] = {
        {"no tilt line here\n1 2 3\n", "no TILT line"},
        {"TILT=INCLUDE\n", "tilt data is not supported"},
        {IESText({0, 180.5f}, {0}, {{1, 1}}), "bad vertical angle"},
        {IESText({0, 90}, {0, 360.5f}, {{1, 1}, {1, 1}}), "bad horizontal angle"},
        {IESText({0, 90}, {10}, {{1, 1}}), "first horizontal angle is not 0"},
        {IESText({0, 90}, {0}, {{1}}), "unreadable candela value"},
        // The counts ask for far more values than the text holds: refused before any
        // table is sized by them.
        {"TILT=NONE\n1 1000 1 4611686018427387903 2 1 1 0 0 0\n1 1 1\n0 1\n", "more values than the text holds"},
        {"TILT=NONE\n1 1000 1 -1 2 1 1 0 0 0\n1 1 1\n", "angle count too large"},
    };
    for (const auto& c : cases) {
        // Made anew for each case and before the profile, so the single line end counted below
        // belongs to this constructor alone.
        testing_support::LogCapture log;
        const IESProfile profile(c.text);
        EXPECT_EQ(profile.verticalAngles.size(), 2u) << c.reason;
        EXPECT_EQ(profile.candela.size(), 2u) << c.reason;
        const std::string text = log.Text();
        EXPECT_NE(text.find(std::string("IES profile refused (") + c.reason + ")"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

TEST(IESProfile, TheUniformProfileIsPiEverywhereWithTotalFourPiSquared)
{
    const IESProfile profile("");
    const auto function = profile.CreateSphericalFunction();
    for (const Vector3& d : {Vector3{0, 0, -1}, Vector3{0, 0, 1}, Vector3{1, 0, 0}, Vector3{0.3f, -0.5f, 0.2f}})
        EXPECT_NEAR(function->Evaluate(d), 3.1415928f, 1e-6f);
    // Pi over the whole sphere of 4 pi steradians: 4 x pi x pi, about 39.48.
    EXPECT_NEAR(function->GetTotalWeight(), 4.0f * kPi * kPi, 1e-4f);
}

TEST(IESProfile, AnotherPhotometricTypeKeepsItsOpening)
{
    // A candela of 1 that had been read would evaluate to about 0.0021. The pi expected below
    // shows that the uniform table is used while the type and the opening survive.
    const IESProfile profile(IESText({0, 90}, {0}, {{1, 1}}, "\r\n", 2, "-2 -2 -2"));
    EXPECT_EQ(profile.photometricType, 2);
    EXPECT_EQ(profile.width, -2.0f);
    EXPECT_EQ(profile.height, -2.0f);
    EXPECT_NEAR(profile.CreateSphericalFunction()->Evaluate({1, 0, 0}), kPi, 1e-5f);
}

TEST(IESProfile, ADownlightIsDarkAboveTheHorizonAndLitAtTheNadir)
{
    // The profile is a temporary that ends with this statement, so the function must not need it
    // afterwards. 1500 candela times 0.0020943952 is pi, the lit value below.
    const auto function = IESProfile(IESText({0, 45, 90}, {0}, {{1500, 1500, 1500}}))
                              .CreateSphericalFunction();
    EXPECT_EQ(function->Evaluate({0, 0, 1}), 0.0f);
    // About 93 degrees from the nadir, just past the text's last angle of 90.
    EXPECT_EQ(function->Evaluate({1, 0, 0.05f}), 0.0f);
    EXPECT_NEAR(function->Evaluate({0, 0, -1}), kPi, 1e-5f); // the last vertical angle
    EXPECT_NEAR(function->Evaluate({1, 0, -0.5f}), kPi, 1e-5f);
    EXPECT_NEAR(function->Evaluate({0, 1, -0.5f}), kPi, 1e-5f); // one horizontal angle: every azimuth
}

TEST(IESProfile, QuadrantDataMirrorsToTheFullCircle)
{
    const IESProfile even(IESText({0, 90}, {0, 45, 90}, {{1, 1}, {2, 2}, {3, 3}}));
    // An angle h returns at 180 - h, 180 + h and 360 - h: 45 gives 135, 225 and 315. The angles on
    // the mirror lines, 90 and 180, are not doubled.
    EXPECT_EQ(FileDegrees(even.horizontalAngles), (std::vector<float>{0, 45, 90, 135, 180, 225, 270, 315, 360}));
    std::vector<float> rows;
    for (const auto& row : even.candela)
        rows.push_back(std::round(row.back() / 0.0020943952f));
    EXPECT_EQ(rows, (std::vector<float>{1, 2, 3, 2, 1, 2, 3, 2, 1}));

    // Unevenly spaced angles: the row of 30 degrees returns at 150, 210 and 330.
    const IESProfile uneven(IESText({0, 90}, {0, 30, 90}, {{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(FileDegrees(uneven.horizontalAngles), (std::vector<float>{0, 30, 90, 150, 180, 210, 270, 330, 360}));
    const auto function = uneven.CreateSphericalFunction();
    const float row30 = 2 * 0.0020943952f;
    for (const float h : {30.0f, 150.0f, 210.0f, 330.0f}) {
        // File angles are turned into azimuths with the opposite sense, 30 into 330. The four
        // angles map onto one another, and both values in their row are 2, so the height of the
        // direction does not matter.
        const float phi = (360.0f - h) * kDegree;
        EXPECT_NEAR(function->Evaluate({std::cos(phi), std::sin(phi), -1}), row30, 1e-6f) << h;
    }
}

TEST(IESProfile, LineEndsAndWrappedRowsReadAlike)
{
    const std::vector<float> v{0, 30, 60, 90};
    const std::vector<float> h{0, 90, 180};
    const std::vector<std::vector<float>> rows{{10, 9, 8, 7}, {6, 5, 4, 3}, {2, 1, 1, 0}};
    const IESProfile crlf(IESText(v, h, rows, "\r\n"));
    const IESProfile lf(IESText(v, h, rows, "\n"));
    std::string wrapped = IESText(v, h, rows, "\n");
    // The space after the 9 becomes the line end, so the length stays the same. If the number were
    // written differently, rfind would find nothing and replace would throw.
    wrapped.replace(wrapped.rfind("9.000000 "), 9, "9.000000\n"); // a row continues on the next line
    const IESProfile wrappedProfile(wrapped);
    EXPECT_EQ(crlf.candela, lf.candela);
    EXPECT_EQ(crlf.candela, wrappedProfile.candela);
    EXPECT_EQ(crlf.verticalAngles, lf.verticalAngles);
    // The text's first number, at vertical angle 0, sits at the end of the stored row.
    EXPECT_NEAR(crlf.candela.front().back(), 10 * 0.0020943952f, 1e-7f); // read, not the default
}

TEST(IESProfile, PhotonsFollowTheProfile)
{
    // Light only below the horizon: no photon leaves upwards.
    const auto function = IESProfile(IESText({0, 45, 90}, {0}, {{1500, 1500, 1500}}))
                              .CreateSphericalFunction();
    for (int i = 0; i < 200; ++i) {
        const Vector3 d = function->SampleDirection();
        EXPECT_LE(d.z, 1e-6f);
        EXPECT_NEAR(Length(d), 1.0f, 1e-5f);
    }
}

TEST(WeightedDistributionSet, NeverPicksAnItemOfWeightZero)
{
    const int items[4] = {0, 1, 2, 3};
    WeightedDistributionSet<int> table;
    const float weights[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        table.Add(&items[i], weights[i]);
    table.Normalise();
    // The shares are 0, 0.5, 0.5 and 0. A draw of 0.0 has to skip the empty range of item 0, a
    // draw of 1.0 must not run on to item 3, and the border at 0.5 belongs to the upper item.
    EXPECT_EQ(*table.Choose(0.0f).item, 1);
    EXPECT_FLOAT_EQ(table.Choose(0.0f).probability, 0.5f);
    EXPECT_EQ(*table.Choose(0.5f).item, 2);
    EXPECT_EQ(*table.Choose(0.999f).item, 2);
    EXPECT_EQ(*table.Choose(1.0f).item, 2);

    WeightedDistributionSet<int> empty;
    for (int i = 0; i < 4; ++i)
        empty.Add(&items[i], 0.0f);
    empty.Normalise(); // no weight at all: equal shares
    // 0.3 lies in the second quarter, 0.25 to 0.5.
    EXPECT_EQ(*empty.Choose(0.3f).item, 1);
    EXPECT_FLOAT_EQ(empty.Choose(0.3f).probability, 0.25f);
}

} // namespace
