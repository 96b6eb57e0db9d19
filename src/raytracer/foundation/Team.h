#pragma once
// The process-wide worker team: the thread that starts a loop works in it as the last of
// N workers, beside N - 1 started threads that are idle between loops; it would otherwise
// only sleep until the loop ends, and wake late. Per-worker tables have GetProcessorCount()
// entries and are indexed by CurrentWorkerIndex(); entry 0 also serves every thread
// outside a loop.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvex {

// Logical processors, read once; at least 1.
std::uint64_t GetProcessorCount();

class Team {
public:
  // A team of workerCount workers (at least one): starts all but the caller's; when one
  // cannot be started the others are stopped and the failure propagates.
  explicit Team(std::size_t workerCount);
  // Stops and joins the workers.
  ~Team();

  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // task(t) for every t in [0, count), each on one worker, handed out in ascending order;
  // returns once all have ended, rethrowing the failure of the lowest failed t. The caller
  // takes tasks too, as worker N - 1. One call at a time: callers hold a ParallelRun.
  void RunTasks(std::size_t count, const std::function<void(std::size_t)>& task);

  std::size_t GetWorkerCount() const { return threads.size() + 1; }

  // The calling thread's number 0 .. N-1 in this team: fixed for a started thread's
  // life, N - 1 for the caller while it works in a loop, 0 for any other thread.
  std::uint32_t GetWorkerIndex() const;

private:
  // One loop's tasks. Two alternate, so that a worker late for one never reads the other
  // while it is written: a batch is written only while no worker is inside it.
  struct Batch {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    // Workers that joined the batch and have not left it.
    std::atomic<std::size_t> inside{0};
    std::vector<std::exception_ptr> failures;
  };

  void Run(std::uint32_t index);
  // Takes tasks of the batch until none are left.
  void Work(Batch& batch);
  void Stop();

  Batch batches[2];
  // Counts the published batches; batch e runs in batches[e % 2].
  std::atomic<std::uint64_t> epoch{0};
  std::atomic<bool> stopping{false};
  // Sleeping workers wait for a new epoch, a sleeping caller for the end of its batch's
  // last tasks, which others took.
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  std::atomic<std::size_t> sleepers{0};
  std::atomic<bool> callerWaits{false};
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
