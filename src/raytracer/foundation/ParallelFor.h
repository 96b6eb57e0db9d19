#pragma once
// Parallel loops on the worker team, the calling thread working in them as its last
// worker. The body is shared by all workers and called concurrently.
// A body's exception is rethrown to the caller once every task has ended; when
// several tasks fail, the earliest-posted one wins.
#include "foundation/Team.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Orvex {

using LoopBody = std::function<void(std::uint64_t)>;

// body(i) once for every i in [begin, end), one contiguous chunk per worker.
void ParallelFor(std::uint64_t begin, std::uint64_t end, const LoopBody& body);
void ParallelFor(Team& team, std::uint64_t begin, std::uint64_t end, const LoopBody& body);

// As ParallelFor on the process team when no loop holds it; otherwise, and on a worker
// thread, runs nothing and answers false, for a caller that would rather do the work itself
// than wait for a running loop.
bool TryParallelFor(std::uint64_t begin, std::uint64_t end, const LoopBody& body);
// TryParallelFor, or else the whole range in order on this thread.
void ParallelForOrHere(std::uint64_t begin, std::uint64_t end, const LoopBody& body);

// body(i) once for every i in [0, count), indices handed out one at a time in
// ascending order, for iterations of uneven cost.
void ParallelForDynamic(std::uint64_t count, const LoopBody& body);
void ParallelForDynamic(Team& team, std::uint64_t count, const LoopBody& body);

struct IndexRange {
  std::uint64_t begin;
  std::uint64_t end;
  bool operator==(const IndexRange&) const = default;
};

// The chunks of ParallelFor: at most parts contiguous ranges in ascending order,
// the first (end - begin) mod parts of them one index longer; none when begin >= end.
std::vector<IndexRange> SplitRange(std::uint64_t begin, std::uint64_t end, std::uint64_t parts);

}  // namespace Orvex
