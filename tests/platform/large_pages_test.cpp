#include "platform/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

TEST(LargePages, BlocksOfEverySizeAreWholeAndLargeOnesAligned) {
  const std::size_t huge = platform::kHugePageBytes;
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, huge - 1, huge, huge + 1,
                                  3 * huge + 12345}) {
    void* const block = platform::AllocateLarge(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    // Every byte asked for is ours to write (the sanitizer checks the bounds).
    std::memset(block, 0xA5, bytes);
    if (bytes >= huge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % huge, 0u) << bytes;
    }
    platform::FreeLarge(block);
  }
  platform::FreeLarge(nullptr);
}

TEST(LargePages, SizesThatCannotBeMetFailInsteadOfWrapping) {
  EXPECT_EQ(platform::AllocateLarge(std::numeric_limits<std::size_t>::max()), nullptr);
  platform::LargePageAllocator<double> allocator;
  EXPECT_THROW(allocator.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
}

TEST(LargePages, AContainerGrowsAcrossTheHugePageSizeWithItsContents) {
  std::vector<std::uint32_t, platform::LargePageAllocator<std::uint32_t>> values;
  const std::uint32_t count = 3 * platform::kHugePageBytes / sizeof(std::uint32_t);
  for (std::uint32_t k = 0; k < count; ++k)
    values.push_back(k * 7u);
  for (std::uint32_t k = 0; k < count; k += 4099)
    ASSERT_EQ(values[k], k * 7u);
  EXPECT_EQ(values.back(), (count - 1) * 7u);
}

}  // namespace
