#include "foundation/ParallelFor.h"

#include <algorithm>
#include <atomic>

namespace Orvex {
namespace {

// One loop call: its tasks refer to the body and to this record, so it waits for
// every posted task before it goes, on every way out.
class ParallelForAux {
public:
  ParallelForAux(Team& team, std::size_t taskCount) : team(team) { futures.reserve(taskCount); }
  ~ParallelForAux() { WaitAll(); }

  ParallelForAux(const ParallelForAux&) = delete;
  ParallelForAux& operator=(const ParallelForAux&) = delete;

  template <class Work>
  void Launch(Work&& work) {
    std::packaged_task<void()> task(std::forward<Work>(work));
    futures.push_back(task.get_future());
    team.Post(std::move(task));
  }

  // The next unused index below count, or count when the range is used up.
  std::uint64_t NextIndex(std::uint64_t count) {
    std::uint64_t index = nextIndex.load(std::memory_order_relaxed);
    while (index < count && !nextIndex.compare_exchange_weak(index, index + 1, std::memory_order_relaxed)) {
    }
    return std::min(index, count);
  }

  // Waits for all tasks, then rethrows the earliest-posted failure.
  void Finish() {
    WaitAll();
    for (std::future<void>& future : futures) future.get();
  }

private:
  void WaitAll() const {
    for (const std::future<void>& future : futures) {
      if (future.valid()) future.wait();
    }
  }

  Team& team;
  std::atomic<std::uint64_t> nextIndex{0};
  std::vector<std::future<void>> futures;
};

}  // namespace

std::vector<IndexRange> SplitRange(std::uint64_t begin, std::uint64_t end, std::uint64_t parts) {
  std::vector<IndexRange> ranges;
  if (begin >= end || parts == 0) return ranges;
  const std::uint64_t quotient = (end - begin) / parts;
  std::uint64_t remainder = (end - begin) % parts;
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
  ParallelForAux aux(team, chunks.size());
  for (const IndexRange chunk : chunks) {
    aux.Launch([&body, chunk] {
      for (std::uint64_t i = chunk.begin; i < chunk.end; ++i) body(i);
    });
  }
  aux.Finish();
}

}  // namespace

void ParallelFor(Team& team, std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  const ParallelRun run(team);
  RunChunks(team, begin, end, body);
}

bool TryParallelFor(std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  Team& team = GetTeam();
  const ParallelRun run(team, std::try_to_lock);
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
  ParallelForAux aux(team, tasks);
  for (std::size_t t = 0; t < tasks; ++t) {
    aux.Launch([&aux, &body, count] {
      for (std::uint64_t i = aux.NextIndex(count); i < count; i = aux.NextIndex(count)) body(i);
    });
  }
  aux.Finish();
}

void ParallelFor(std::uint64_t begin, std::uint64_t end, const LoopBody& body) {
  ParallelFor(GetTeam(), begin, end, body);
}

void ParallelForDynamic(std::uint64_t count, const LoopBody& body) {
  ParallelForDynamic(GetTeam(), count, body);
}

}  // namespace Orvex
