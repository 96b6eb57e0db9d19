/*
 * Checks the memory bookkeeping: byte counts as text, limits derived from physical memory,
 * category names, the allocation profile and the shared counters. The profile collects records in
 * a table of fixed size and writes them out when the table is full or the profile is destroyed, so
 * the tests look at the file before and after each of these moments. Two tests use objects shared
 * by the whole process, the log and the process profile, and direct their output into a scratch
 * folder first.
 */
#include "foundation/ByteSize.h"
#include "foundation/CounterSlots.h"
#include "foundation/Logstream.h"
#include "foundation/MemoryCategories.h"
#include "foundation/MemoryProfile.h"
#include "foundation/MemoryQueries.h"

#include "foundation/FileText.h"
#include "platform/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace {

using testing_support::ScratchFolder;

using namespace Orvex;
using ::testing::MatchesRegex;

TEST(FormatByteSize, PicksTheUnitByPowersOf1024) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  // The unit is the largest that fits, with up to two decimals: 1234567 / 1048576 is 1.177, shown
  // as 1.18Mb. Beyond the gigabyte range the text falls back to plain bytes, as for 1 << 40. The
  // smallest int64 is listed because its magnitude does not fit the type once negated.
  const Case cases[] = {
      {0, "+0b"},
      {1, "+1b"},
      {500, "+500b"},
      {1023, "+1023b"},
      {-1023, "-1023b"},
      {1024, "+1Kb"},
      {1536, "+1.5Kb"},
      {-2048, "-2Kb"},
      {1234567, "+1.18Mb"},
      {3 * 1024 * 1024 / 2, "+1.5Mb"},
      {5LL << 30, "+5Gb"},
      {1LL << 40, "+1099511627776b"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808b"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(MemoryQueries, AutoLimitIsThreeQuartersDividingFirst) {
  EXPECT_EQ(AutoMemoryLimitFor(GibibytesToBytes(8)), 6442450944u);
  // Dividing first gives 1023 / 4 = 255 and 255 * 3 = 765, while multiplying first would give 767.
  // The early division loses a few bytes but cannot overflow for large inputs.
  EXPECT_EQ(AutoMemoryLimitFor(1023), 765u);
  EXPECT_EQ(AutoMemoryLimitFor(0), 0u);
  EXPECT_GT(EnsureTotalPhysicalMemory(), 0u);
  EXPECT_EQ(GetAutoMemoryLimit(), AutoMemoryLimitFor(EnsureTotalPhysicalMemory()));
}

TEST(MemoryQueries, ReportTheRunningProcessAndMachine) {
  const auto [physical, virtualMemory] = GetAvailableMemory();
  EXPECT_GT(physical, 0u);
  EXPECT_LE(physical, EnsureTotalPhysicalMemory());
  EXPECT_GT(virtualMemory, 0u);
  EXPECT_GT(GetWorkingSetSize(), 0u);
  EXPECT_GE(GetPeakWorkingSetSize(), GetWorkingSetSize());

  ScratchFolder folder;
  // LogMemoryUsage takes no stream and writes to the process log, so that log needs its file
  // before the call.
  GetLogstream().OpenFile((folder / "log.txt").wstring());
  LogMemoryUsage("After load");
  EXPECT_THAT(FileText(folder / "log.txt"), MatchesRegex("After load: [0-9]+ / [0-9]+\n"));
}

TEST(MemoryCategories, AreNamedByIndex) {
  EXPECT_EQ(GetMemoryCategoryName(0), "reflection ray memory");
  EXPECT_EQ(GetMemoryCategoryName(5), "kiv material sample memory");
  EXPECT_EQ(GetMemoryCategoryName(MemoryCategoryCount - 1), "shader FBS pointer memory");
}

// Builds a stack from a short list. The length is not checked, so pass at most
// StackFrames::Capacity addresses.
StackFrames Frames(std::initializer_list<std::uint64_t> addresses) {
  StackFrames frames;
  for (const std::uint64_t address : addresses) frames.frames[frames.count++] = address;
  return frames;
}

// Counts line ends, so a last line without one is not counted.
std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(MemoryProfile, WritesOneLinePerRecordWhenItCloses) {
  ScratchFolder folder;
  const auto path = folder / "profile.txt";
  {
    MemoryProfile profile(path.string());
    EXPECT_FALSE(std::filesystem::exists(path)) << "opened before the first record";
    profile.Record({MemoryProfileRecord::Allocation, 3, 4096, Frames({140000000000ull, 17})});
    profile.Record({MemoryProfileRecord::Release, 3, -4096, Frames({})});
    // Both records still wait in the table; leaving the scope writes them.
    EXPECT_EQ(FileText(path), "");
  }
  // A line holds the kind (0 for an allocation, 1 for a release), the next two fields as recorded,
  // the frame count and then that many frames. A count of 0 leaves no trailing comma.
  EXPECT_EQ(FileText(path), "0,3,4096,2,140000000000,17\n1,3,-4096,0\n");
}

TEST(MemoryProfile, AFullTableIsWrittenAndStartsAnew) {
  ScratchFolder folder;
  const auto path = folder / "profile.txt";
  {
    MemoryProfile profile(path.string());
    // One place stays free, so nothing is written yet. The next record fills the table and
    // triggers the write at once, without waiting for one more.
    for (std::size_t i = 0; i < MemoryProfile::Capacity - 1; ++i) profile.Record({0, 1, 8, {}});
    EXPECT_EQ(FileText(path), "");
    profile.Record({0, 1, 8, {}});
    EXPECT_EQ(LineCount(FileText(path)), MemoryProfile::Capacity);
    // This record opens a new table, so the file does not grow until the profile closes. The total
    // is then Capacity + 1 lines, with none written twice.
    profile.Record({1, 2, -8, {}});
    EXPECT_EQ(LineCount(FileText(path)), MemoryProfile::Capacity);
  }
  const std::string text = FileText(path);
  EXPECT_EQ(LineCount(text), MemoryProfile::Capacity + 1);
  EXPECT_TRUE(text.ends_with("\n1,2,-8,0\n"));
}

TEST(MemoryProfile, SurvivesAnUnopenableFileAndABadFrameCount) {
  ScratchFolder folder;
  {
    MemoryProfile profile((folder / "missing" / "profile.txt").string());
    // One record more than the table holds, so both the write of a full table and the one at
    // closing meet the file that cannot be opened.
    for (std::size_t i = 0; i <= MemoryProfile::Capacity; ++i) profile.Record({0, 0, 1, {}});
  }
  StackFrames broken = Frames({1, 2});
  // Taken at its word, this count would make the writer read far past the end of the frame array.
  broken.count = 1000;
  const auto path = folder / "profile.txt";
  {
    MemoryProfile profile(path.string());
    profile.Record({0, 0, 1, broken});
  }
  // The count is held to the 32 frames there are.
  std::string expected = "0,0,1,32,1,2";
  // Starts at 2 because the first two frames are the addresses 1 and 2; the unused ones are zero.
  for (int i = 2; i < StackFrames::Capacity; ++i) expected += ",0";
  EXPECT_EQ(FileText(path), expected + "\n");
}

TEST(MemoryProfile, ProcessProfileOpensInTheCurrentFolder) {
  ScratchFolder folder;
  const auto previous = std::filesystem::current_path();
  // The process profile uses a relative file name, so the current folder has to change before the
  // first record opens it. It is set back before the checks.
  std::filesystem::current_path(folder.path());
  RecordAllocation(64, 2, Frames({5}));
  RecordRelease(64, 2, Frames({5}));
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::exists(folder / "orvex_memprofile.txt"));
}

TEST(CounterSlots, AddAtomicallyFromManyThreads) {
  CounterSlots slots;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < CounterSlots::SlotCount; ++t) {
    threads.emplace_back([&slots, t] {
      CounterSlots::Slot& slot = slots.GetSlot(t);
      for (int i = 0; i < 1000; ++i) {
        // Each thread counts in its own slot here, while the next line has them all compete for
        // slot 0. A lost update would show there as a sum below 16 * 1000 * 2 = 32000.
        IncrementCounter(slot.first);
        AddToCounter(slots.GetSlot(0).second, 2);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(slots.SumFirst(), 16000);
  EXPECT_EQ(slots.GetSlot(0).second.load(), 32000);
  // Both calls return the value after the addition: 0 + 5 = 5, then 5 + 1 = 6.
  EXPECT_EQ(AddToCounterAndGet(slots.GetSlot(3).second, 5), 5);
  EXPECT_EQ(IncrementCounter(slots.GetSlot(3).second), 6);
  slots.Clear();
  EXPECT_EQ(slots.SumFirst(), 0);
  EXPECT_EQ(slots.GetSlot(3).second.load(), 0);
  EXPECT_THROW(slots.GetSlot(CounterSlots::SlotCount), std::out_of_range);
  // Neighbouring slots never share a cache line.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&slots.GetSlot(1)) - reinterpret_cast<std::uintptr_t>(&slots.GetSlot(0)), 64u);
  // A distance of 64 is not enough by itself: if the first slot began in the middle of a cache
  // line, each slot would straddle two lines and share one with its neighbour.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&slots.GetSlot(0)) % 64, 0u);
}

}  // namespace
