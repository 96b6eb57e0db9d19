#include "foundation/Team.h"

#include "platform/ProcessInfo.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace Orvex {
namespace {

// Set once when a worker starts. A thread outside every team keeps index 0, so
// it can never reach past a per-worker table.
thread_local const Team* workerTeam = nullptr;
thread_local std::uint32_t workerIndex = 0;

std::atomic<bool> parallelRunning{false};
std::atomic<const Team*> currentTeam{nullptr};

std::mutex& LoopSerialLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::uint64_t GetProcessorCount() {
  static const std::uint64_t count = std::max(1u, platform::ProcessorCount());
  return count;
}

Team::Team(std::size_t workerCount) {
  const std::size_t count = std::max<std::size_t>(workerCount, 1);
  threads.reserve(count);
  try {
    for (std::size_t i = 0; i < count; ++i) {
      threads.emplace_back([this, i] { Run(static_cast<std::uint32_t>(i)); });
    }
  } catch (...) {
    Stop();
    throw;
  }
}

Team::~Team() { Stop(); }

void Team::Stop() {
  {
    const std::lock_guard guard(lock);
    shutdown = true;
  }
  wake.notify_all();
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void Team::Post(std::packaged_task<void()> task) {
  {
    const std::lock_guard guard(lock);
    queue.push_back(std::move(task));
  }
  wake.notify_one();
}

void Team::Run(std::uint32_t index) {
  workerTeam = this;
  workerIndex = index;
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock guard(lock);
      wake.wait(guard, [this] { return shutdown || !queue.empty(); });
      if (shutdown) return;
      task = std::move(queue.front());
      queue.pop_front();
    }
    // The packaged task keeps whatever the body throws for its future.
    task();
  }
}

std::uint32_t Team::GetWorkerIndex() const { return workerTeam == this ? workerIndex : 0; }

Team& GetTeam() {
  static Team team(GetProcessorCount());
  return team;
}

ParallelRun::ParallelRun(const Team& team) {
  if (workerTeam != nullptr) {
    throw std::logic_error("a parallel loop cannot be started from a worker thread");
  }
  serial = std::unique_lock(LoopSerialLock());
  currentTeam.store(&team);
  parallelRunning.store(true);
}

ParallelRun::ParallelRun(const Team& team, std::try_to_lock_t) {
  if (workerTeam != nullptr) return;
  serial = std::unique_lock(LoopSerialLock(), std::try_to_lock);
  if (!serial.owns_lock()) return;
  currentTeam.store(&team);
  parallelRunning.store(true);
}

ParallelRun::~ParallelRun() {
  if (serial.owns_lock()) parallelRunning.store(false);
}

bool IsParallelRunning() { return parallelRunning.load(std::memory_order_acquire); }

int CurrentWorkerIndex() {
  if (!parallelRunning.load(std::memory_order_acquire)) return 0;
  return static_cast<int>(currentTeam.load(std::memory_order_acquire)->GetWorkerIndex());
}

}  // namespace Orvex
