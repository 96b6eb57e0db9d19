/*
 * Tests per-thread statistics records that stay in a shared list after their threads end.
 * Collecting adds the other records to the caller's, zeroes them and returns the caller's total of
 * times[1]; with no other record it returns 0.
 */
#include "foundation/Statistics.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Orvex;

// Registers a thread's record with recognisable values and leaves it behind.
Statistics* RecordFromThread(std::int64_t value) {
  Statistics* record = nullptr;
  // The join makes the values visible here before the record is read, and the record stays valid
  // afterwards.
  std::thread([&] {
    record = &GetThreadStatistics();
    record->counters[0] = value;
    record->counters[43] = 2 * value;
    record->times[0] = 0.25;
    record->times[1] = 0.5 * static_cast<double>(value);
    record->memoryCounters[22] = 3 * value;
  }).join();
  return record;
}

// Must run first in its process: the list then holds the caller's record alone.
TEST(Statistics, CollectingWithNoOtherRecordReturnsZeroAndChangesNothing) {
  Statistics& own = GetThreadStatistics();
  if (GetThreadStatisticsList().size() != 1) GTEST_SKIP() << "other records are registered already";
  own.times[1] = 7.5;
  own.counters[3] = 4;
  EXPECT_EQ(CollectStatistics(), 0.0);
  EXPECT_EQ(own.times[1], 7.5);
  EXPECT_EQ(own.counters[3], 4);
}

TEST(Statistics, CollectingSumsEveryOtherThreadIntoTheCallerAndZeroesThem) {
  Statistics& own = GetThreadStatistics();
  // Records persist between tests, so old values have to be cleared first.
  ResetAllStatistics();
  own.counters[0] = 1;
  Statistics* const first = RecordFromThread(10);
  Statistics* const second = RecordFromThread(20);
  EXPECT_EQ(&GetThreadStatistics(), &own);

  // times[1] is half of each value: 5 + 10 = 15.
  EXPECT_EQ(CollectStatistics(), 15.0);
  // The caller's own 1 plus 10 and 20. Counter 43 holds doubled values, 20 + 40, and memory
  // counter 22 tripled ones, 30 + 60.
  EXPECT_EQ(own.counters[0], 31);
  EXPECT_EQ(own.counters[43], 60);
  EXPECT_EQ(own.times[0], 0.5);
  EXPECT_EQ(own.memoryCounters[22], 90);
  // The records outlive their threads and stay listed, zeroed.
  for (const Statistics* record : {first, second}) {
    EXPECT_EQ(record->counters[0], 0);
    EXPECT_EQ(record->times[1], 0.0);
    EXPECT_EQ(record->memoryCounters[22], 0);
  }
}

TEST(Statistics, CollectingFromALaterThreadKeepsItsOwnRecordAndTakesTheFirst) {
  Statistics& firstRegistered = GetThreadStatistics();
  ResetAllStatistics();
  firstRegistered.counters[5] = 100;
  firstRegistered.times[1] = 1.0;

  double result = -1.0;
  Statistics collected;
  std::thread([&] {
    Statistics& own = GetThreadStatistics();
    own.counters[5] = 7;
    own.times[1] = 2.0;
    result = CollectStatistics();
    // Copied on the thread itself, so the checks below need no access to its record.
    collected = own;
  }).join();

  // The thread's own 2.0 plus 1.0 from the first record: the caller is the one that keeps the sum,
  // whatever its place in the list.
  EXPECT_EQ(result, 3.0);
  EXPECT_EQ(collected.counters[5], 107);
  EXPECT_EQ(firstRegistered.counters[5], 0);
  EXPECT_EQ(firstRegistered.times[1], 0.0);
}

TEST(Statistics, ResetZeroesEveryRecord) {
  Statistics& own = GetThreadStatistics();
  own.counters[1] = 9;
  Statistics* const other = RecordFromThread(4);
  ResetAllStatistics();
  EXPECT_EQ(own.counters[1], 0);
  // The other thread has ended, yet its record is still reached by the reset.
  EXPECT_EQ(other->counters[0], 0);
  EXPECT_EQ(other->times[0], 0.0);
}

}  // namespace
