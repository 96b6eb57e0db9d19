/*
 * Runs a loop body over an index range on a worker team. The static loops cut the range into
 * contiguous chunks with SplitRange and post one task per chunk; the dynamic loop lets tasks draw
 * indices from a shared counter. A ParallelRun is taken before tasks are posted and held until
 * they finish.
 */
#include "foundation/ParallelFor.h"

#include <algorithm>
#include <atomic>

namespace Orvex {

// Ten indices in four parts have quotient 2 and remainder 2, giving [0,3), [3,6), [6,8), [8,10).
std::vector<IndexRange> SplitRange(std::uint64_t begin, std::uint64_t end, std::uint64_t parts) {
  std::vector<IndexRange> ranges;
  if (begin >= end || parts == 0) return ranges;
  const std::uint64_t quotient = (end - begin) / parts;
  std::uint64_t remainder = (end - begin) % parts;
  // With fewer indices than parts the quotient is 0, and only the remainder yields ranges, so none
  // is empty.
  ranges.reserve(quotient == 0 ? remainder : parts);
  for (std::uint64_t b = begin; b < end;) {
    const std::uint64_t e = b + quotient + (remainder > 0 ? 1 : 0);
    if (remainder > 0) --remainder;
    ranges.push_back({b, e});
    b = e;
  }
  return ranges;
}

namespace {

// The loop of ParallelFor, on a team that the caller holds.
void RunChunks(Team& team, std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  const std::vector<IndexRange> chunks = SplitRange(begin, end, team.GetWorkerCount());
  team.RunTasks(chunks.size(), [&](std::size_t chunk) {
    for (std::uint64_t i = chunks[chunk].begin; i < chunks[chunk].end; ++i) body(i);
  });
}

}  // namespace

void ParallelFor(Team& team, std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  const ParallelRun run(team);
  RunChunks(team, begin, end, body);
}

bool TryParallelFor(std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  Team& team = GetTeam();
  const ParallelRun run(team, std::try_to_lock);
  // Nothing has run yet at this point, so a caller may safely do the whole range itself.
  if (!run.Holds()) return false;
  RunChunks(team, begin, end, body);
  return true;
}

void ParallelForOrHere(std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  if (TryParallelFor(begin, end, body)) return;
  for (std::uint64_t i = begin; i < end; ++i) body(i);
}

void ParallelForDynamic(Team& team, std::uint64_t count, const LoopBody& body) {
  const ParallelRun run(team);
  // No more tasks than indices: a task that would find the range used up only wakes a worker.
  const std::size_t tasks = static_cast<std::size_t>(std::min<std::uint64_t>(team.GetWorkerCount(), count));
  std::atomic<std::uint64_t> nextIndex{0};
  // The next unused index below count, or count when the range is used up.
  const auto take = [&] {
    std::uint64_t index = nextIndex.load(std::memory_order_relaxed);
    // A failed exchange reloads index, so the loop retries with the current value. The counter
    // never passes count, and relaxed order suffices because it only hands out distinct indices.
    while (index < count && !nextIndex.compare_exchange_weak(index, index + 1, std::memory_order_relaxed)) {
    }
    return std::min(index, count);
  };
  team.RunTasks(tasks, [&](std::size_t) {
    // Each task keeps drawing until the range is used up, so a slow index delays only its own
    // worker.
    for (std::uint64_t i = take(); i < count; i = take()) body(i);
  });
}

void ParallelFor(std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  ParallelFor(GetTeam(), begin, end, body);
}

void ParallelForDynamic(std::uint64_t count, const LoopBody& body) {
  ParallelForDynamic(GetTeam(), count, body);
}

}  // namespace Orvex
