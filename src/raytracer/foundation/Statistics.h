#pragma once
// Per-thread work statistics, registered in one process-wide list and summed on request.
#include <boost/ptr_container/ptr_list.hpp>

#include <array>
#include <cstdint>

namespace Orvex {

struct Statistics {
  std::array<std::int64_t, 44> counters{};
  std::array<double, 2> times{};
  std::array<std::int64_t, 23> memoryCounters{};

  void Clear();
  void Add(const Statistics& other);
};

static_assert(sizeof(Statistics) == 69 * 8, "69 64-bit words");

// Every registered record in registration order; records outlive their threads.
boost::ptr_list<Statistics>& GetThreadStatisticsList();

// The calling thread's record, created and registered on first use.
Statistics& GetThreadStatistics();

// Adds every other thread's record into the caller's and zeroes them. Returns the
// caller's second time after the last addition, 0.0 when there was no other record.
// Must not run while other threads update their records.
double CollectStatistics();

void ResetAllStatistics();

}  // namespace Orvex
