/*
 * Checks the parsers for the text of Linux memory reports, then the queries about the running
 * process and machine. The parsers take plain strings, so exact numbers can be expected; the live
 * queries have no fixed answers, so only relations between their values are checked.
 */
#include "platform/ProcessInfo.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t KiB = 1024;

TEST(ParseMeminfo, ReadsKilobyteFieldsAsBytes) {
  const auto memory = platform::ParseMeminfo(
      "MemTotal:       16318500 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:    8000000 kB\n"
      "SwapCached:            0 kB\n"
      "SwapTotal:       2097148 kB\n"
      "SwapFree:        2097000 kB\n");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->totalPhysical, 16318500 * KiB);
  EXPECT_EQ(memory->availablePhysical, 8000000 * KiB);
  EXPECT_EQ(memory->totalSwap, 2097148 * KiB);
  EXPECT_EQ(memory->freeSwap, 2097000 * KiB);
}

TEST(ParseMeminfo, FallsBackToMemFreeAndRefusesWhatItCannotRead) {
  // Without a MemAvailable line the free memory stands in for it, and missing swap lines count as
  // no swap.
  const auto old = platform::ParseMeminfo("MemTotal: 100 kB\nMemFree: 40 kB\n");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->availablePhysical, 40 * KiB);
  EXPECT_EQ(old->totalSwap, 0u);

  // In turn: no text, no total, a total that is no number, a unit other than kB, and a field name
  // that merely begins with MemTotal.
  const char* const broken[] = {"", "MemFree: 40 kB\n", "MemTotal: lots\nMemFree: 1 kB\n",
                                "MemTotal: 100 MB\nMemFree: 1 kB\n", "MemTotalx: 100 kB\nMemFree: 1 kB\n"};
  for (const char* text : broken) EXPECT_FALSE(platform::ParseMeminfo(text)) << text;
}

TEST(ParseProcessStatus, NeedsResidentPeakAndVirtualSizes) {
  const auto memory = platform::ParseProcessStatus(
      "Name:\tcorvane\nVmPeak:\t  300 kB\nVmSize:\t  200 kB\nVmHWM:\t   80 kB\nVmRSS:\t   60 kB\n");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->workingSet, 60 * KiB);
  EXPECT_EQ(memory->peakWorkingSet, 80 * KiB);
  // VmPeak, at 300 kB, must not be taken for the current size in VmSize.
  EXPECT_EQ(memory->virtualSize, 200 * KiB);
  // The resident size alone is not enough, so the result is empty rather than partly filled.
  EXPECT_FALSE(platform::ParseProcessStatus("VmRSS:\t60 kB\n"));
}

TEST(ProcessQueries, DescribeThisProcessAndMachine) {
  const auto process = platform::QueryProcessMemory();
  ASSERT_TRUE(process);
  EXPECT_GT(process->workingSet, 0u);
  // The peak is a high-water mark, so it cannot be below the current size.
  EXPECT_GE(process->peakWorkingSet, process->workingSet);

  const auto system = platform::QuerySystemMemory();
  ASSERT_TRUE(system);
  EXPECT_GT(system->totalPhysical, 0u);
  EXPECT_LE(system->availablePhysical, system->totalPhysical);
  EXPECT_LE(system->availableVirtual, system->totalVirtual);
  EXPECT_GE(platform::ProcessorCount(), 1u);
}

}  // namespace
