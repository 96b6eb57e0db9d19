/*
 * Tests automatic exposure from the formula up to the full measurement. Brightness is averaged as
 * logarithms, separately for the whole image and the foreground, and the two means give the
 * exposure value. The last tests run the measurement on a scene of background alone and count the
 * packets it traces.
 */
#include "output/AutomaticExposure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framebuffer/BackgroundScene.h"
#include "interface/LogCapture.h"
#include "scene/SceneGlobals.h"

namespace {

using namespace Orvex;

TEST(ExposureValue, FollowsTheForegroundAndLeansTowardTheWholeImage) {
  const float e = std::pow(0.18f, 2.2f);
  EXPECT_NEAR(e, 0.02299f, 1e-5f);
  const float b = 0.5f;
  // The base value is the log of the foreground mean over e: ln(0.5 / 0.023), about 3.08.
  const float f = std::log((1.0f / e) * b);
  const struct {
    float all;
    std::optional<float> foreground;
    bool affectsBackground;
    // If the background counts, the log ratio of the whole image to the foreground is added,
    // limited to 0.8 either way: a ratio of 2 adds 0.8, one of -0.3 adds -0.3. Without a
    // foreground the whole image takes its place.
    float expected;
  } cases[] = {
      {b * std::exp(2.0f), b, false, f},
      {b * std::exp(2.0f), b, true, f + 0.8f},
      {b * std::exp(-2.0f), b, true, f - 0.8f},
      {b * std::exp(-0.3f), b, true, std::log((1.0f / e) * b * std::exp(-0.3f))},
      {b, std::nullopt, false, f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(ExposureValueFrom({c.all, c.foreground}, 0.18f, 2.2f, c.affectsBackground), c.expected, 1e-5f)
        << c.all << " " << c.affectsBackground;
}

TEST(BrightnessAverage, SumsLogsOfTheBrightestChannelAndSkipsNonFinite) {
  BrightnessAverage average;
  EXPECT_EQ(average.AllMean(), 0.0f);
  EXPECT_FALSE(average.ForegroundMean());
  average.AddAll({0.5f, 2.0f, 1.0f, 1.0f});
  average.AddAll({INFINITY, 0.0f, 0.0f, 1.0f});
  average.AddAll({NAN, 0.0f, 0.0f, 1.0f});
  average.AddForeground({1.0f, 0.0f, 0.0f, 0.0f});
  // Neither the infinite nor the NaN colour is counted, so one bright pixel cannot spoil the mean.
  EXPECT_EQ(average.allCount, 1u);
  EXPECT_EQ(average.AllMean(), std::log(2.0f + 0.00001f));
  EXPECT_EQ(average.ForegroundMean(), std::log(1.0f + 0.00001f));
  BrightnessAverage twice = average;
  // Merging adds sums and counts, so the mean stays the same.
  twice += average;
  EXPECT_EQ(twice.allCount, 2u);
  EXPECT_EQ(twice.AllMean(), average.AllMean());
}

TEST(AutomaticExposure, AnAllBackgroundSceneIsMeasuredOnTheWholeGridWithoutIntensity) {
  test::BackgroundScene scene;
  scene.background.intensity = 2.0f;
  testing_support::LogCapture log;
  const ExposureResult result = ComputeAutomaticExposure();
  // 4096 grid points in packets of four make 1024.
  EXPECT_EQ(scene.packets.load(), 64 * 64 / 4);
  // Background samples carry the intensity; the measurement takes it out again.
  EXPECT_NEAR(result.allBrightness, 0.75f, 1e-4f);
  EXPECT_FALSE(result.foregroundBrightness);
  EXPECT_EQ(log.Text(), "Calculating automatic exposure...\nCalculating automatic exposure... done\n");
}

TEST(AutomaticExposure, SkipWaitAbandonsTheMeasurement) {
  test::BackgroundScene scene;
  SetSkipWait(true);
  EXPECT_FALSE(AutomaticExposureValue());
  // The flag is global, so it is reset for later tests.
  SetSkipWait(false);
  EXPECT_EQ(scene.packets.load(), 0);
}

}  // namespace
