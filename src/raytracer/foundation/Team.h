#pragma once
// The process-wide worker team: one thread per processor, idle between loops.
// Per-worker tables have GetProcessorCount() entries and are indexed by
// CurrentWorkerIndex(); entry 0 also serves every thread outside the team.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvex {

// Logical processors, read once; at least 1.
std::uint64_t GetProcessorCount();

class Team {
public:
  // Starts the workers (at least one); when one cannot be started the others are
  // stopped and the failure propagates.
  explicit Team(std::size_t workerCount);
  // Stops and joins the workers; tasks still queued are dropped unrun.
  ~Team();

  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // Queues a task; its future reports what it threw.
  void Post(std::packaged_task<void()> task);

  std::size_t GetWorkerCount() const { return threads.size(); }

  // The calling thread's number 0 .. N-1 in this team, fixed for the thread's
  // life; 0 for a thread that is not one of its workers.
  std::uint32_t GetWorkerIndex() const;

private:
  void Run(std::uint32_t index);
  void Stop();

  std::mutex lock;
  std::condition_variable wake;
  bool shutdown = false;
  std::deque<std::packaged_task<void()>> queue;
  std::vector<std::thread> threads;
};

// The team of GetProcessorCount() workers, built by the first parallel loop.
Team& GetTeam();

// Marks one parallel loop on a team for its lifetime. Loops run one at a time:
// a second caller waits for the first to end. Starting a loop from a worker
// thread, which would wait for itself, throws std::logic_error.
class ParallelRun {
public:
  explicit ParallelRun(const Team& team);
  // Takes the team only when no loop holds it and the caller is not a worker; Holds tells.
  ParallelRun(const Team& team, std::try_to_lock_t);
  ~ParallelRun();
  bool Holds() const { return serial.owns_lock(); }

  ParallelRun(const ParallelRun&) = delete;
  ParallelRun& operator=(const ParallelRun&) = delete;

private:
  std::unique_lock<std::mutex> serial;
};

// True from the start of a parallel loop to its end.
bool IsParallelRunning();

// The calling worker's index while a loop runs, otherwise 0.
int CurrentWorkerIndex();

}  // namespace Orvex
