#include <gtest/gtest.h>

#include "corvane/StatisticsText.h"

namespace {

TEST(StatisticsText, TotalMemoryIsTheWorkingSetInWholeMebibytes) {
  EXPECT_EQ(Orvex::TotalMemoryLine(0), "Total memory: 0MB");
  EXPECT_EQ(Orvex::TotalMemoryLine((3u << 20) + (1u << 19)), "Total memory: 3MB");
  EXPECT_EQ(Orvex::TotalMemoryLine(std::uint64_t{5} << 40), "Total memory: 5242880MB");
}

TEST(StatisticsText, TextureMemoryAddsTheTwoTileSizesEachTruncatedAndWrappedAt32Bits) {
  struct Case {
    std::uint32_t small;
    std::uint32_t large;
    const char* line;
  };
  for (const Case& c : {
           Case{0, 0, "Texture memory: 0MB"},
           Case{64, 16, "Texture memory: 2MB"},
           // Each part is truncated on its own: 0.75 + 0.75 MiB shows as 0.
           Case{48, 12, "Texture memory: 0MB"},
           Case{65536, 0, "Texture memory: 1024MB"},
           // 2^18 tiles of 16 KiB are 4 GiB, which wraps to 0 in the 32-bit product.
           Case{262144, 1, "Texture memory: 0MB"},
           Case{262145, 65536, "Texture memory: 0MB"},
       }) {
    EXPECT_EQ(Orvex::TextureMemoryLine({c.small, c.large}), c.line) << c.small << " " << c.large;
  }
}

}  // namespace
