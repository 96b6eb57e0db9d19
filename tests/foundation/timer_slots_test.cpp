#include "foundation/TimerSlots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace Orvex;
using ::testing::MatchesRegex;

// The slots are process-wide, so the whole life of the table is one test.
TEST(TimerSlots, HandOutSlotsFromOneAndMeasureFromTheirStart) {
  EXPECT_EQ(RestartTimer(0), 1u);  // slot 0 is reserved even in an empty table
  EXPECT_EQ(NewTimer(), 2u);
  EXPECT_EQ(RestartTimer(0), 3u);
  EXPECT_EQ(RestartTimer(2), 2u);

  try {
    RestartTimer(4);
    FAIL() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
  }
  EXPECT_THROW(TimerElapsedText(4), std::out_of_range);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string elapsed = TimerElapsedText(1);
  EXPECT_THAT(elapsed, MatchesRegex("00:00:0[0-9]\\.[0-9]{6}"));
  EXPECT_GE(std::stod(elapsed.substr(6)), 0.02);
}

}  // namespace
