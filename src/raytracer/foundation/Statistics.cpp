/*
 * Gives each thread its own record, so counting needs no lock; the mutex guards only the shared
 * list. Collecting moves the other records' totals into the caller's and zeroes them, so a
 * repeated call does not count the same work twice.
 */
#include "foundation/Statistics.h"

#include <memory>
#include <mutex>

namespace Orvex {
namespace {

std::mutex& RegistrationLock() {
  static std::mutex lock;
  return lock;
}

// Not owning: the list owns every record.
thread_local Statistics* threadStatistics = nullptr;

template <class Words>
void AddWords(Words& into, const Words& from) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] += from[i];
}

}  // namespace

void Statistics::Clear() { *this = Statistics(); }

void Statistics::Add(const Statistics& other) {
  AddWords(counters, other.counters);
  AddWords(times, other.times);
  AddWords(memoryCounters, other.memoryCounters);
}

boost::ptr_list<Statistics>& GetThreadStatisticsList() {
  static boost::ptr_list<Statistics> list;
  return list;
}

Statistics& GetThreadStatistics() {
  if (threadStatistics == nullptr) {
    auto record = std::make_unique<Statistics>();
    Statistics* const own = record.get();
    const std::lock_guard guard(RegistrationLock());
    GetThreadStatisticsList().push_back(std::move(record));
    // Set last, so if registration throws the pointer stays null and the next call tries again.
    threadStatistics = own;
  }
  return *threadStatistics;
}

double CollectStatistics() {
  // Must come before the lock: a first call registers the record under the same non-recursive
  // mutex and would deadlock.
  Statistics& own = GetThreadStatistics();
  const std::lock_guard guard(RegistrationLock());
  bool visited = false;
  for (Statistics& record : GetThreadStatisticsList()) {
    // The caller's own record is the sum; adding it to itself would double it.
    if (&record == &own) continue;
    own.Add(record);
    record.Clear();
    visited = true;
  }
  return visited ? own.times[1] : 0.0;
}

void ResetAllStatistics() {
  const std::lock_guard guard(RegistrationLock());
  for (Statistics& record : GetThreadStatisticsList()) record.Clear();
}

}  // namespace Orvex
