/*
 * Checks the texts and sample positions reported for the pixel under the mouse. Positions arrive
 * in image pixels, while the framebuffer may cover just a part of the image, so a report first has
 * to place the pixel within that region. The fixture builds such a partial framebuffer and adds
 * samples to it directly. The last test reads reports while other threads are still adding
 * samples.
 */
#include "corvane/PixelReport.h"

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framebuffer/FrameBuffer.h"
#include "framebuffer/FrameBufferStore.h"

namespace {

using namespace Orvex;

TEST(PixelReport, PositionTexts) {
  struct Case {
    std::int32_t x, y;
    std::uint8_t red, green, blue;
    std::wstring text;
  };
  // The colour parts are bytes and must be printed as numbers, not as characters. The space after
  // the last full stop belongs to the text.
  const Case cases[] = {
      {3, 4, 1, 2, 3, L"Mouse points at 3 , 4.\nColour is 1, 2, 3. "},
      {0, 1079, 255, 0, 128, L"Mouse points at 0 , 1079.\nColour is 255, 0, 128. "},
      {-2, INT32_MAX, 0, 0, 0, L"Mouse points at -2 , 2147483647.\nColour is 0, 0, 0. "},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelPositionText(c.x, c.y, c.red, c.green, c.blue), c.text);
  EXPECT_EQ(MouseOutOfImageText(), L"Mouse points out of image.\nNo colour");
}

void ExpectNear(const Vector2& actual, const Vector2& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
}

// An 8 x 6 image whose framebuffer covers only the region (2, 1) to (5, 4).
class PixelSamples : public ::testing::Test {
 protected:
  static constexpr std::uint32_t Width = 8;
  static constexpr std::uint32_t Height = 6;

  // Kept out of the constructor because one test needs the framebuffer before it has pixels. The
  // region's far edges are exclusive: it holds x from 2 to 4 and y from 1 to 3.
  void Build() { DistributeSamples(frameBuffer, Width, Height, Pixel::Region(2, 1, 5, 4)); }

  // Takes image coordinates and subtracts the region's corner, so image pixel (3, 2) is
  // framebuffer pixel (1, 1). The values are unsigned: x below 2 or y below 1 would wrap round.
  void AddAt(std::uint64_t x, std::uint64_t y, const Vector2& position) {
    frameBuffer.GetPixels().At(x - 2, y - 1).AddSample(StoredSample{position, Colour(), false});
  }

  FrameBuffer frameBuffer;
};

TEST_F(PixelSamples, AFramebufferWithoutPixelsIsNotInitialised) {
  const PixelSamplesReport report = ReportPixelSamples(frameBuffer, 3, 2, Width, Height);
  EXPECT_EQ(report.text, L"FrameBuffer not initialised");
  EXPECT_FALSE(report.positions);
}

TEST_F(PixelSamples, APixelOfTheRegionReportsItsSamplesInOneImagePixelsUnits) {
  Build();
  const Vector2 first(0.40f, 0.55f);
  const Vector2 second(0.45f, 0.52f);
  AddAt(3, 2, first);
  AddAt(3, 2, second);

  const PixelSamplesReport report = ReportPixelSamples(frameBuffer, 3, 2, Width, Height);
  EXPECT_EQ(report.text, L"PixelSample with 2 child samples\n");
  ASSERT_TRUE(report.positions);
  EXPECT_EQ(report.positions->points, (std::vector<Vector2>{first, second}));
  EXPECT_EQ(report.positions->extent, Vector2(1.0f / 8, 1.0f / 6));
  // Sample positions run from 0 to 1 with y pointing up, while pixel rows count downwards. For
  // pixel (3, 2) the centre is 3.5 / 8 = 0.4375 and 1 - 2.5 / 6 = 0.583, and both samples lie
  // within half an extent of it.
  ExpectNear(report.positions->centre, Vector2(3.5f / 8, 1.0f - 2.5f / 6));

  const PixelSamplesReport corner = ReportPixelSamples(frameBuffer, 2, 1, Width, Height);
  EXPECT_EQ(corner.text, L"PixelSample with 0 child samples\n");
  // A pixel of the region without samples still has positions, with an empty list; missing
  // positions mean that there is no such pixel.
  ASSERT_TRUE(corner.positions);
  EXPECT_TRUE(corner.positions->points.empty());
  ExpectNear(corner.positions->centre, Vector2(2.5f / 8, 1.0f - 1.5f / 6));
}

TEST_F(PixelSamples, PixelsOutsideTheRegionAreOutsideTheFramebuffer) {
  Build();
  // The first four lie just beyond one edge each. The extreme values make sure the range is tested
  // before any arithmetic that could overflow: INT32_MIN minus the region's left edge does not fit
  // in 32 bits.
  const std::pair<std::int32_t, std::int32_t> outside[] = {
      {1, 2}, {5, 2}, {3, 0}, {3, 4}, {7, 5}, {-1, 2}, {3, -1}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 2},
  };
  for (const auto& [x, y] : outside) {
    const PixelSamplesReport report = ReportPixelSamples(frameBuffer, x, y, Width, Height);
    EXPECT_EQ(report.text, L"Mouse is outside framebuffer") << x << ", " << y;
    EXPECT_FALSE(report.positions);
  }
  EXPECT_TRUE(ReportPixelSamples(frameBuffer, 4, 3, Width, Height).positions) << "the region's last pixel";
}

// Workers of a tracing pass keep adding to the pixel while the window reports it: every report
// is one whole list, its count and its positions alike.
TEST_F(PixelSamples, AReportDuringAPassReadsAConsistentList) {
  Build();
  constexpr int Workers = 4;
  constexpr int PerWorker = 20000;
  // Holds the workers back until all have been created, so that they add to the same pixel at the
  // same time.
  std::atomic<bool> go{false};
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < Workers; ++worker)
    workers.emplace_back([&, worker] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < PerWorker; ++i) AddAt(3, 2, Vector2(0.4f + 0.001f * static_cast<float>(worker), 0.55f));
      ++done;
    });
  go = true;
  std::size_t last = 0;
  while (done < Workers) {
    const PixelSamplesReport report = ReportPixelSamples(frameBuffer, 3, 2, Width, Height);
    ASSERT_TRUE(report.positions);
    const std::size_t count = report.positions->points.size();
    // The number in the text and the list must come from one reading of the pixel; two separate
    // readings could differ by samples added in between.
    EXPECT_EQ(report.text, L"PixelSample with " + std::to_wstring(count) + L" child samples\n");
    // Samples are only added here, so a smaller count than before would mean a torn or stale list.
    EXPECT_GE(count, last);
    last = count;
  }
  for (std::thread& worker : workers) worker.join();
  // Read after the joins, when the list is complete: 4 * 20000 = 80000 samples, none lost to a
  // race.
  EXPECT_EQ(ReportPixelSamples(frameBuffer, 3, 2, Width, Height).positions->points.size(),
            std::size_t{Workers * PerWorker});
}

}  // namespace
