/*
 * Exercises the shared tone mapper state, the mappers' arithmetic and the transform makers.
 * ToneMapperHolder keeps a type and two exposures, and the scale of a mapper is the exponential of
 * their sum. That state is static, so the fixture puts it back to the identity with zero exposure
 * after each test. The remaining tests build their mappers and transforms directly and need no
 * fixture.
 */
#include "output/ToneMapperHolder.h"
#include "output/TransformMakers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "interface/LogCapture.h"

namespace {

using namespace Orvex;
namespace Holder = Orvex::ToneMapperHolder;

class ToneMapperHolderTest : public testing::Test {
 protected:
  void TearDown() override {
    Holder::SetUserExposure(0.0f);
    Holder::SetAutomaticExposure(0.0f);
    Holder::SetType(0);
  }
};

TEST_F(ToneMapperHolderTest, StartsAsTheIdentity) {
  EXPECT_EQ(Holder::GetActive()->GetType(), 0);
  // The identity does not clamp: values above 1 and below 0 pass through unchanged.
  EXPECT_EQ(Holder::GetActive()->Map({7.0f, -1.0f, 0.5f, 0.2f}), Colour(7.0f, -1.0f, 0.5f, 0.2f));
  EXPECT_EQ(Holder::GetUserExposure(), 0.0f);
  EXPECT_EQ(Holder::GetAutomaticExposure(), 0.0f);
}

TEST_F(ToneMapperHolderTest, UnknownTypesChangeNothingAndTheIdentityIgnoresExposure) {
  const auto before = Holder::GetActive();
  Holder::SetType(5);
  // An unknown type must leave the very same mapper object in place, not an equal new one.
  EXPECT_EQ(Holder::GetActive(), before);

  Holder::SetUserExposure(1.0f);
  EXPECT_EQ(Holder::GetUserExposure(), 1.0f);
  EXPECT_EQ(Holder::GetActive()->GetType(), 0);

  Holder::SetAutomaticExposure(0.5f);
  Holder::SetType(1);
  const auto* simple = dynamic_cast<const SimpleToneMapper*>(Holder::GetActive().get());
  ASSERT_NE(simple, nullptr);
  // Exposures set while the identity was active are stored and take effect with the new type: 1.0
  // + 0.5 = 1.5.
  EXPECT_EQ(simple->GetScale(), std::exp(1.5f));
}

TEST_F(ToneMapperHolderTest, ExposureChangesRebuildScaledMappersOnlyWhenTheValueChanges) {
  Holder::SetType(2);
  Holder::SetUserExposure(0.25f);
  // Holding on to this mapper keeps it alive, so a rebuilt one cannot reuse its address and pass
  // for the same object.
  const auto afterUser = Holder::GetActive();
  EXPECT_EQ(dynamic_cast<const BetterToneMapper&>(*afterUser).GetScale(), std::exp(0.25f));

  Holder::SetAutomaticExposure(0.0f);  // the stored value
  EXPECT_EQ(Holder::GetActive(), afterUser);
  Holder::SetAutomaticExposure(-0.25f);
  EXPECT_NE(Holder::GetActive(), afterUser);
  // The exposures cancel, 0.25 - 0.25 = 0, and exp(0) is exactly 1.
  EXPECT_EQ(dynamic_cast<const BetterToneMapper&>(*Holder::GetActive()).GetScale(), 1.0f);
}

TEST_F(ToneMapperHolderTest, TheLogLineShowsTheCombinedExposure) {
  testing_support::LogCapture log;
  SetToneMapperExposure(0.5f);
  SetToneMapperAutomaticExposure(-1.25f);
  SetToneMapperAutomaticExposure(-1.25f);  // unchanged, logged again
  // Each line shows the sum of both exposures: first 0.5 + 0, then 0.5 - 1.25 = -0.75. Logging
  // does not depend on the active type, which is still the identity.
  EXPECT_EQ(log.Text(), "New exposure: 0.5\nNew exposure: -0.75\nNew exposure: -0.75\n");
}

TEST(ToneMappers, SimpleDividesByTheScaleAndKeepsAlpha) {
  EXPECT_EQ(SimpleToneMapper(0.0f).Map({0.3f, 2.0f, -1.0f, 0.4f}), Colour(0.3f, 2.0f, -1.0f, 0.4f));
  // The scale is exp(ln 2) = 2 up to rounding, so colours are halved, while alpha must stay exact.
  const Colour halved = SimpleToneMapper(std::numbers::ln2_v<float>).Map({1.0f, 2.0f, 4.0f, 0.4f});
  EXPECT_NEAR(halved.r, 0.5f, 1e-6f);
  EXPECT_NEAR(halved.b, 2.0f, 1e-6f);
  EXPECT_EQ(halved.a, 0.4f);
}

TEST(ToneMappers, BetterCompressesTheValueAndKeepsHue) {
  // At exposure 0 the scale is 1, and a largest channel v becomes v / (1 + v): 1 gives 0.5 and 2
  // gives 2/3. The other channels shrink by the same factor, which keeps the hue. Black would
  // divide zero by zero and must stay black, and a NaN in red gives black too.
  const BetterToneMapper better(0.0f);
  EXPECT_EQ(better.Map({1, 1, 1, 1}), Colour(0.5f, 0.5f, 0.5f, 1.0f));
  const Colour red = better.Map({2, 0, 0, 0.3f});
  EXPECT_NEAR(red.r, 2.0f / 3.0f, 1e-6f);
  EXPECT_EQ(red.g, 0.0f);
  EXPECT_EQ(red.b, 0.0f);
  EXPECT_EQ(red.a, 0.3f);
  EXPECT_EQ(better.Map({0, 0, 0, 0.7f}), Colour(0, 0, 0, 0.7f));
  EXPECT_EQ(better.Map({NAN, 0, 0, 0.7f}), Colour(0, 0, 0, 0.7f));
  EXPECT_LT(better.Map({1e6f, 1e5f, 0, 1}).r, 1.0f);
}

TEST(TransformMakers, RotationAndScaleCarryTheirInverses) {
  // A quarter turn about z takes the x axis to the y axis. The cosine of the rounded angle is not
  // exactly 0, hence the tolerances.
  const TransformPair turn = MakeRotationTransform({0, 0, 1}, std::numbers::pi_v<float> / 2);
  const Point turned = TransformPoint(turn.forward, {1, 0, 0});
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
  const Point back = TransformPoint(turn.inverse, turned);
  EXPECT_NEAR(back.x, 1.0f, 1e-6f);
  EXPECT_NEAR(back.y, 0.0f, 1e-6f);

  const TransformPair scale = MakeScaleTransform(2, 4, 0.5f);
  // The diagonal holds 1/2, 1/4 and 1/0.5 = 2, and the last three numbers are the translation.
  // Powers of two invert exactly, so no tolerance is needed.
  EXPECT_EQ(scale.inverse, (Matrix3x4{0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2, 0, 0, 0}));
}

}  // namespace
