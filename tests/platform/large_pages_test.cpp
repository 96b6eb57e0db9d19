/*
 * Checks memory blocks taken by size, an allocator built on them, and advice that asks the kernel
 * for huge pages. The allocation tests write through whole blocks and check alignment, failure on
 * impossible sizes, and a vector growing past one huge page. The advice test works on memory from
 * malloc instead, and reads the result back from the kernel through MappingFlags, which finds the
 * flags of the mapping holding an address.
 */
#include "platform/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(LargePages, BlocksOfEverySizeAreWholeAndLargeOnesAligned) {
  const std::size_t huge = platform::kHugePageBytes;
  // The sizes sit on both sides of the alignment rule: huge - 1 need not be aligned, while huge
  // and huge + 1 must be. The last is no multiple of a huge page, and a request for 0 bytes must
  // still give a block.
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
  // With a 64-bit size_t this asks for 2^62 - 1 doubles, which need 2^65 - 8 bytes. The product
  // does not fit, so the count has to be refused rather than multiplied.
  EXPECT_THROW(allocator.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
}

TEST(LargePages, AContainerGrowsAcrossTheHugePageSizeWithItsContents) {
  // Nothing is reserved, so push_back has to reallocate repeatedly and move the contents from
  // small blocks to large ones.
  std::vector<std::uint32_t, platform::LargePageAllocator<std::uint32_t>> values;
  const std::uint32_t count = 3 * platform::kHugePageBytes / sizeof(std::uint32_t);
  for (std::uint32_t k = 0; k < count; ++k)
    values.push_back(k * 7u);
  for (std::uint32_t k = 0; k < count; k += 4099)
    ASSERT_EQ(values[k], k * 7u);
  // The stride above can step over the last element, so it is checked by itself.
  EXPECT_EQ(values.back(), (count - 1) * 7u);
}

// The VmFlags line of the mapping in /proc/self/smaps that holds the address.
std::string MappingFlags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    // A mapping starts with a line such as "7f00-7f10 rw-p 0000 08:01", where the first colon
    // comes after the first space. In a field line such as "Size: 4 kB" the colon comes first, so
    // the two kinds cannot be confused.
    if (range >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = start <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  // Empty when no mapping holds the address or it has no VmFlags line. A search for a flag then
  // finds nothing.
  return {};
}

TEST(LargePages, AdviceAsksForHugePagesOnlyWithinTheBlockAndKeepsItsContents) {
  const std::size_t huge = platform::kHugePageBytes;
  const std::size_t bytes = 5 * huge;
  auto* const block = static_cast<std::uint8_t*>(std::malloc(bytes));
  ASSERT_NE(block, nullptr);
  for (std::size_t k = 0; k < bytes; k += 997) block[k] = static_cast<std::uint8_t>(k);
  // From one byte in, so that the block does not start on a huge page.
  platform::AdviseHugePages(block + 1, bytes - 1);
  platform::AdviseHugePages(block, huge - 1);  // holds no whole huge page
  platform::AdviseHugePages(nullptr, 0);
  for (std::size_t k = 0; k < bytes; k += 997) ASSERT_EQ(block[k], static_cast<std::uint8_t>(k)) << k;
  if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
    const auto start = reinterpret_cast<std::uintptr_t>(block + 1);
    // Rounds up to a multiple of huge, which works because huge is a power of two: huge + 1
    // becomes 2 * huge.
    const auto firstWhole = reinterpret_cast<const void*>((start + huge - 1) & ~(huge - 1));
    EXPECT_NE(MappingFlags(firstWhole).find(" hg"), std::string::npos) << MappingFlags(firstWhole);
    // The part before the first whole huge page is not advised.
    EXPECT_EQ(MappingFlags(block).find(" hg"), std::string::npos) << MappingFlags(block);
  }
  std::free(block);
}

}  // namespace
