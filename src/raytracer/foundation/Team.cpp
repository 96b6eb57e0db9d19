#include "foundation/Team.h"

#include "platform/ProcessInfo.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace Orvex {
namespace {

// Set once when a started worker begins, and for the caller while it works in its loop.
// A thread outside every team keeps index 0, so it can never reach past a per-worker table.
thread_local const Team* workerTeam = nullptr;
thread_local std::uint32_t workerIndex = 0;

std::atomic<bool> parallelRunning{false};
std::atomic<const Team*> currentTeam{nullptr};

std::mutex& LoopSerialLock() {
  static std::mutex lock;
  return lock;
}

// Spins until ready() or a short while has passed; answers ready(). Loops of a phase often
// follow one another closely, and a sleep and its wake-up cost far more than this.
template <class Ready>
bool SpinUntil(const Ready& ready) {
  constexpr auto kSpinTime = std::chrono::microseconds(200);
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  while (!ready()) {
    for (int i = 0; i < 16; ++i) _mm_pause();
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
  return true;
}

}  // namespace

std::uint64_t GetProcessorCount() {
  static const std::uint64_t count = std::max(1u, platform::ProcessorCount());
  return count;
}

Team::Team(std::size_t workerCount) {
  // The caller of each loop is the last worker.
  const std::size_t count = std::max<std::size_t>(workerCount, 1) - 1;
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
    stopping.store(true);
  }
  wake.notify_all();
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void Team::RunTasks(std::size_t taskCount, const std::function<void(std::size_t)>& work) {
  if (taskCount == 0) return;
  const std::uint64_t published = epoch.load() + 1;
  Batch& batch = batches[published % 2];
  // A worker late for the batch before last may still be leaving it.
  while (!SpinUntil([&] { return batch.inside.load() == 0; })) std::this_thread::yield();
  batch.task = &work;
  batch.count = taskCount;
  batch.next.store(0);
  batch.finished.store(0);
  batch.failures.assign(taskCount, nullptr);
  epoch.store(published);
  if (sleepers.load() != 0) {
    // Taken once, so that a worker between its check of the epoch and its sleep hears this.
    { const std::lock_guard guard(lock); }
    wake.notify_all();
  }
  {
    const Team* const ownTeam = std::exchange(workerTeam, this);
    const std::uint32_t ownIndex = std::exchange(workerIndex, static_cast<std::uint32_t>(threads.size()));
    Work(batch);
    workerTeam = ownTeam;
    workerIndex = ownIndex;
  }
  const auto ended = [&] { return batch.finished.load() == taskCount; };
  if (!SpinUntil(ended)) {
    std::unique_lock guard(lock);
    callerWaits.store(true);
    done.wait(guard, ended);
    callerWaits.store(false);
  }
  for (std::exception_ptr& failure : batch.failures) {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  }
}

void Team::Work(Batch& batch) {
  for (std::size_t t = batch.next.fetch_add(1); t < batch.count; t = batch.next.fetch_add(1)) {
    try {
      (*batch.task)(t);
    } catch (...) {
      batch.failures[t] = std::current_exception();
    }
    if (batch.finished.fetch_add(1) + 1 == batch.count && callerWaits.load()) {
      const std::lock_guard guard(lock);
      done.notify_all();
    }
  }
}

void Team::Run(std::uint32_t index) {
  workerTeam = this;
  workerIndex = index;
  std::uint64_t seen = 0;
  const auto published = [&] { return epoch.load() != seen || stopping.load(); };
  for (;;) {
    if (!SpinUntil(published)) {
      std::unique_lock guard(lock);
      sleepers.fetch_add(1);
      wake.wait(guard, published);
      sleepers.fetch_sub(1);
    }
    if (stopping.load()) return;
    const std::uint64_t current = epoch.load();
    Batch& batch = batches[current % 2];
    batch.inside.fetch_add(1);
    // Joined only if the batch is still the one published: otherwise it may be being written.
    if (epoch.load() == current) {
      seen = current;
      Work(batch);
    }
    batch.inside.fetch_sub(1);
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
