#pragma once
// Sixteen counter slots, each on a cache line of its own so that threads adding
// to different slots do not contend.
#include <array>
#include <atomic>
#include <cstdint>

namespace Orvex {

class CounterSlots {
public:
  static constexpr std::size_t SlotCount = 16;

  struct alignas(64) Slot {
    std::atomic<std::int64_t> first{0};
    std::atomic<std::int64_t> second{0};
  };

  // Throws std::out_of_range for an index of SlotCount or more.
  Slot& GetSlot(std::size_t index);
  std::int64_t SumFirst() const;
  void Clear();

private:
  std::array<Slot, SlotCount> slots;
};

static_assert(sizeof(CounterSlots::Slot) == 64);

// The process-wide slots, zero at start-up.
CounterSlots& GetCounterSlots();

// Atomic additions; the first and last return the new value.
std::int64_t IncrementCounter(std::atomic<std::int64_t>& counter);
void AddToCounter(std::atomic<std::int64_t>& counter, std::int64_t amount);
std::int64_t AddToCounterAndGet(std::atomic<std::int64_t>& counter, std::int64_t amount);

}  // namespace Orvex
