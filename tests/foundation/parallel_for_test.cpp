/*
 * Checks the two kinds of parallel loop: ParallelFor, which cuts a range into one contiguous chunk
 * per worker, and ParallelForDynamic, whose workers draw indices from a common counter. Loops run
 * on a Team, either a local one of known size or the one shared by the process, and the calling
 * thread works along as one of its workers. A loop returns after its bodies have ended and then
 * rethrows a failure, which lets the tests read their results without locks. A team runs one loop
 * at a time, so loops from other threads take turns and a loop started from within a body is
 * refused.
 */
#include "foundation/ParallelFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace Orvex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Range ends close to this value reveal index arithmetic that wraps around.
constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();

TEST(SplitRange, GivesOneContiguousChunkPerPartLongestFirst) {
  struct Case {
    std::uint64_t begin, end, parts;
    std::vector<IndexRange> chunks;
  };
  // The remainder goes to the first chunks: 10 in 4 parts is 2 each with 2 left over, so the sizes
  // are 3, 3, 2, 2. A range shorter than the number of parts gives fewer chunks instead of empty
  // ones, and a reversed range gives none. In the last case 5 indices split into 3 and 2 without a
  // step past the largest value.
  const Case cases[] = {
      {0, 10, 4, {{0, 3}, {3, 6}, {6, 8}, {8, 10}}},
      {0, 3, 4, {{0, 1}, {1, 2}, {2, 3}}},
      {5, 5, 4, {}},
      {7, 3, 4, {}},
      {100, 108, 4, {{100, 102}, {102, 104}, {104, 106}, {106, 108}}},
      {0, 5, 1, {{0, 5}}},
      {Max - 5, Max, 2, {{Max - 5, Max - 2}, {Max - 2, Max}}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(SplitRange(c.begin, c.end, c.parts), ElementsAreArray(c.chunks))
        << c.begin << ".." << c.end << " in " << c.parts;
  }
}

// Records which thread ran each index and in which order.
class Trace {
public:
  // The lock covers the push, so the calls of one thread stand in the list in the order that
  // thread made them. The order between threads is just that of taking the lock.
  void Note(std::uint64_t index) {
    const std::lock_guard guard(lock);
    calls.push_back({index, std::this_thread::get_id()});
  }
  // Takes no lock, so call it after the loop has returned.
  std::map<std::uint64_t, int> CallCounts() const {
    std::map<std::uint64_t, int> counts;
    for (const auto& call : calls) ++counts[call.index];
    return counts;
  }
  struct Call {
    std::uint64_t index;
    std::thread::id thread;
  };
  std::mutex lock;
  std::vector<Call> calls;
};

// The expected result for CallCounts. Comparing whole maps catches a missing index, a repeated one
// and one outside the range.
std::map<std::uint64_t, int> EachOnce(std::uint64_t begin, std::uint64_t end) {
  std::map<std::uint64_t, int> counts;
  for (std::uint64_t i = begin; i < end; ++i) counts[i] = 1;
  return counts;
}

TEST(ParallelFor, RunsEachChunkInOrderOnOneWorker) {
  Team team(4);
  Trace trace;
  ParallelFor(team, 0, 10, [&](std::uint64_t i) { trace.Note(i); });
  EXPECT_EQ(trace.CallCounts(), EachOnce(0, 10));
  // Computes the same split the loop uses for four workers, then picks each chunk's calls out of
  // the trace. The first call found sets the thread that the rest must match.
  for (const IndexRange chunk : SplitRange(0, 10, 4)) {
    std::vector<std::uint64_t> run;
    std::thread::id thread;
    for (const auto& call : trace.calls) {
      if (call.index < chunk.begin || call.index >= chunk.end) continue;
      if (run.empty()) thread = call.thread;
      EXPECT_EQ(call.thread, thread) << "chunk starting at " << chunk.begin << " split across workers";
      run.push_back(call.index);
    }
    std::vector<std::uint64_t> ascending;
    for (std::uint64_t i = chunk.begin; i < chunk.end; ++i) ascending.push_back(i);
    EXPECT_EQ(run, ascending);
  }
}

TEST(ParallelFor, EmptyRangesCallNothing) {
  std::atomic<int> calls{0};
  const LoopBody body = [&](std::uint64_t) { ++calls; };
  ParallelFor(5, 5, body);
  ParallelFor(7, 3, body);
  ParallelForDynamic(0, body);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_FALSE(IsParallelRunning());
}

TEST(ParallelFor, ProcessTeamCoversLargeRanges) {
  std::vector<std::atomic<int>> counts(10007);
  // The size does not divide evenly for usual worker counts: 8 workers get seven chunks of 1251
  // and one of 1250. Each of the two loops adds one per index, hence the expected 2.
  ParallelFor(0, counts.size(), [&](std::uint64_t i) { ++counts[i]; });
  ParallelForDynamic(counts.size(), [&](std::uint64_t i) { ++counts[i]; });
  for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i].load(), 2) << i;
  EXPECT_EQ(GetTeam().GetWorkerCount(), GetProcessorCount());
  EXPECT_GE(GetProcessorCount(), 1u);
}

TEST(ParallelForDynamic, HandsOutEveryIndexOnceInAscendingOrder) {
  Team team(4);
  Trace trace;
  ParallelForDynamic(team, 500, [&](std::uint64_t i) { trace.Note(i); });
  EXPECT_EQ(trace.CallCounts(), EachOnce(0, 500));
  // Each worker receives an ascending sequence.
  std::map<std::thread::id, std::uint64_t> last;
  for (const auto& call : trace.calls) {
    // A thread's first call has nothing to compare with. Order is checked per thread because two
    // workers may note their indices in a different order from the one they drew them in.
    const auto found = last.find(call.thread);
    if (found != last.end()) {
      EXPECT_LT(found->second, call.index);
    }
    last[call.thread] = call.index;
  }
}

TEST(ParallelForDynamic, OneWorkerRunsTheIndicesInOrder) {
  Team team(1);
  // Filled without a lock, which is allowed because a single worker runs all the bodies.
  std::vector<std::uint64_t> order;
  ParallelForDynamic(team, 6, [&](std::uint64_t i) { order.push_back(i); });
  EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4, 5));
  order.clear();
  ParallelFor(team, 3, 7, [&](std::uint64_t i) { order.push_back(i); });
  EXPECT_THAT(order, ElementsAre(3, 4, 5, 6));
}

TEST(WorkerIndex, EachWorkerKeepsItsOwnIndexAndOutsidersGetZero) {
  Team team(4);
  EXPECT_EQ(CurrentWorkerIndex(), 0);
  std::mutex lock;
  std::map<std::thread::id, std::set<int>> indices;
  std::atomic<int> outsider{-1};
  ParallelFor(team, 0, 4000, [&](std::uint64_t i) {
    if (i == 0) {
      // A thread outside the team asks while the loop runs.
      std::thread([&] { outsider = CurrentWorkerIndex(); }).join();
    }
    const std::lock_guard guard(lock);
    indices[std::this_thread::get_id()].insert(CurrentWorkerIndex());
  });
  EXPECT_EQ(outsider.load(), 0);
  std::set<int> all;
  for (const auto& [thread, seen] : indices) {
    ASSERT_EQ(seen.size(), 1u) << "a worker changed its index";
    all.insert(*seen.begin());
  }
  // Equal sizes mean the indices are all different. This also holds if fewer than four threads
  // took part.
  EXPECT_EQ(all.size(), indices.size()) << "two workers share an index";
  for (const int index : all) {
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 4);
  }
  EXPECT_EQ(CurrentWorkerIndex(), 0);
}

TEST(WorkerIndex, TheCallerWorksInItsLoopAsTheLastWorker) {
  Team team(4);
  // Each chunk waits for all four: the loop ends only if four threads run them at once,
  // the caller among them.
  std::latch all(4);
  std::mutex lock;
  std::map<std::thread::id, int> indices;
  ParallelFor(team, 0, 4, [&](std::uint64_t) {
    all.arrive_and_wait();
    const std::lock_guard guard(lock);
    indices[std::this_thread::get_id()] = CurrentWorkerIndex();
  });
  ASSERT_EQ(indices.size(), 4u);
  ASSERT_TRUE(indices.contains(std::this_thread::get_id()));
  // The caller takes the highest index, the worker count minus one, for the length of the loop;
  // outside it gets 0 again.
  EXPECT_EQ(indices[std::this_thread::get_id()], 3);
  EXPECT_EQ(CurrentWorkerIndex(), 0);

  // Working in its loop, the caller cannot start another, as no worker can.
  Team alone(1);
  // Even a team of one has to refuse this, as its only worker is the caller, busy in the outer
  // loop. The exception leaves the inner call inside the body and reaches the test as the failure
  // of the outer loop.
  EXPECT_THROW(ParallelFor(alone, 0, 1, [&](std::uint64_t) { ParallelFor(alone, 0, 1, [](std::uint64_t) {}); }),
               std::logic_error);
}

TEST(ParallelFailure, StopsOnlyTheFailingChunkAndRethrowsAfterAllEnd) {
  Team team(4);
  std::atomic<int> calls{0};
  std::atomic<bool> slowChunkDone{false};
  try {
    // The chunks are [0, 25), [25, 50), [50, 75) and [75, 100). Index 99 sleeps so that its chunk
    // is still busy long after index 5 has thrown; if the loop rethrew early, slowChunkDone would
    // still be false.
    ParallelFor(team, 0, 100, [&](std::uint64_t i) {
      ++calls;
      if (i == 5) throw std::runtime_error("index 5");
      if (i == 99) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        slowChunkDone = true;
      }
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "index 5");
  }
  EXPECT_TRUE(slowChunkDone.load());
  // The chunk [0, 25) stops after index 5; the other 75 indices all run.
  EXPECT_EQ(calls.load(), 6 + 75);
  EXPECT_FALSE(IsParallelRunning());
}

TEST(ParallelFailure, EarliestPostedFailureWinsWhateverFailsFirst) {
  Team team(4);
  std::latch lateFailed(1);
  try {
    // One index per chunk. Index 0 waits until index 3 is about to throw, so the two have to run
    // on different workers at the same time. The failure passed on is chosen by the chunk's
    // position and not by time, which keeps the outcome the same from run to run.
    ParallelFor(team, 0, 4, [&](std::uint64_t i) {
      if (i == 3) {
        lateFailed.count_down();
        throw std::runtime_error("last chunk");
      }
      if (i == 0) {
        lateFailed.wait();
        throw std::logic_error("first chunk");
      }
    });
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "first chunk");
  }
}

TEST(ParallelFailure, DynamicLoopDrainsTheCounterPastAFailure) {
  Team team(3);
  std::vector<std::atomic<int>> counts(300);
  // Here a failure does not end the handing out: the indices after 10 still run, unlike in a
  // failed chunk of ParallelFor. Index 10 is counted as well, since its increment comes before the
  // throw.
  EXPECT_THROW(ParallelForDynamic(team, counts.size(),
                                  [&](std::uint64_t i) {
                                    ++counts[i];
                                    if (i == 10) throw std::out_of_range("ten");
                                  }),
               std::out_of_range);
  for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i].load(), 1) << i;
  EXPECT_FALSE(IsParallelRunning());
}

TEST(ParallelFailure, EmptyBodyFailsWithBadFunctionCall) {
  Team team(2);
  // The exception arises when a worker calls the empty function, and has to travel back to the
  // caller like any other failure.
  EXPECT_THROW(ParallelFor(team, 0, 4, LoopBody()), std::bad_function_call);
  EXPECT_THROW(ParallelForDynamic(team, 4, LoopBody()), std::bad_function_call);
}

TEST(ParallelFailure, LoopStartedFromAWorkerIsRefusedInsteadOfHanging) {
  Team team(2);
  // The inner loop would wait for a team that is itself waiting for this body to end. The refusal
  // is thrown inside the body and comes out through the outer loop.
  EXPECT_THROW(ParallelFor(team, 0, 2, [&](std::uint64_t) { ParallelFor(team, 0, 2, [](std::uint64_t) {}); }),
               std::logic_error);
  EXPECT_FALSE(IsParallelRunning());
}

TEST(TryParallelFor, RunsEveryIndexOnlyWhenTheTeamIsFree) {
  std::vector<std::atomic<int>> counts(1001);
  const LoopBody count = [&](std::uint64_t i) { ++counts[i]; };
  ASSERT_TRUE(TryParallelFor(0, counts.size(), count));
  for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i].load(), 1) << i;
  EXPECT_FALSE(IsParallelRunning());

  // A loop that holds the team, and a worker inside it, both get false and nothing runs.
  std::latch entered(1), release(1);
  std::thread holder([&] {
    // As many indices as workers, so each chunk is a single index. Index 0 then keeps the loop
    // open until the latch is released.
    ParallelFor(0, GetTeam().GetWorkerCount(), [&](std::uint64_t i) {
      if (i == 0) {
        EXPECT_FALSE(TryParallelFor(0, counts.size(), count));
        entered.count_down();
        release.wait();
      }
    });
  });
  // Without this wait the try below could come before the holder has taken the team, and would
  // succeed.
  entered.wait();
  EXPECT_FALSE(TryParallelFor(0, counts.size(), count));
  release.count_down();
  holder.join();
  // Still 1 from the first call, so the refused calls ran no body at all.
  for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i].load(), 1) << i;
  EXPECT_FALSE(IsParallelRunning());
  EXPECT_TRUE(TryParallelFor(0, 1, count));
}

// Loops of every size, back to back and after pauses long enough that the workers sleep: each
// returns only once all its bodies have ended, and no body of one runs in another.
TEST(ParallelConcurrency, ManyShortLoopsEachEndBeforeTheNext) {
  Team team(4);
  std::vector<std::atomic<int>> ran(40);
  std::atomic<int> loop{0}, strays{0};
  for (int round = 0; round < 3000; ++round) {
    // Runs from 0 to 40, so empty loops and loops with fewer indices than workers come up again
    // and again.
    const std::uint64_t count = static_cast<std::uint64_t>(round % 41);
    loop = round;
    for (auto& flag : ran) flag = 0;
    // The round is captured by value and compared with the shared number. A body left over from an
    // earlier loop would carry an old round and be counted as a stray.
    const LoopBody body = [&, round](std::uint64_t i) {
      if (loop.load() != round) ++strays;
      if (i % 7 == 3) std::this_thread::yield();
      ran[i].fetch_add(1);
    };
    if (round % 2 == 0) {
      ParallelFor(team, 0, count, body);
    } else {
      ParallelForDynamic(team, count, body);
    }
    // Entries from count on must still be 0, so a loop that runs past its end is caught too.
    for (std::uint64_t i = 0; i < ran.size(); ++i) ASSERT_EQ(ran[i].load(), i < count ? 1 : 0) << round << " " << i;
    if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(strays.load(), 0);
}

TEST(ParallelConcurrency, LoopsFromTwoThreadsKeepPerWorkerEntriesApart) {
  Team team(4);
  std::vector<std::atomic<bool>> busy(4);
  std::atomic<bool> shared{false};
  std::atomic<bool> outsideLoop{false};
  // Run by two threads on one team. Both loops use the worker indices 0 to 3, so if they
  // overlapped, two bodies would meet in the same entry of busy.
  const auto run = [&] {
    for (int round = 0; round < 20; ++round) {
      ParallelForDynamic(team, 200, [&](std::uint64_t) {
        if (!IsParallelRunning()) outsideLoop = true;
        std::atomic<bool>& mine = busy[static_cast<std::size_t>(CurrentWorkerIndex())];
        // The exchange returns the old value: true means another body holds this entry right now.
        // The yield that follows makes such an overlap more likely to show.
        if (mine.exchange(true)) shared = true;
        std::this_thread::yield();
        mine = false;
      });
    }
  };
  std::thread first(run);
  std::thread second(run);
  first.join();
  second.join();
  EXPECT_FALSE(shared.load()) << "two workers used one per-worker entry at once";
  EXPECT_FALSE(outsideLoop.load());
}

}  // namespace
