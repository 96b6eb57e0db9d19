#pragma once
// Jobs of a tree build spread over threads started for the purpose: a build may itself run
// inside a parallel loop of the worker team, so it cannot queue on that team.
#include <cstddef>
#include <functional>

namespace Orvex {

// Runs job(0) .. job(jobs - 1), each once, on up to `threads` threads (the calling one
// included; 0 means one per processor), taking jobs in ascending order. Returns when all
// have ended, then rethrows the first failure, if any. When no thread can be started the
// calling thread runs every job.
void RunOnThreads(std::size_t jobs, std::size_t threads, const std::function<void(std::size_t)>& job);

} // namespace Orvex
