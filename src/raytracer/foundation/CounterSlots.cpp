/*
 * Keeps process-wide counters in separate slots that are added up on reading, plus helpers for
 * atomic addition.
 */
#include "foundation/CounterSlots.h"

namespace Orvex {

CounterSlots::Slot& CounterSlots::GetSlot(std::size_t index) { return slots.at(index); }

// Slots are read one after another, so additions made meanwhile may or may not be included; the
// second counters are left out.
std::int64_t CounterSlots::SumFirst() const {
  std::int64_t sum = 0;
  for (const Slot& slot : slots) sum += slot.first.load();
  return sum;
}

// Each store is atomic but the whole is not: additions during the loop can survive or be lost.
void CounterSlots::Clear() {
  for (Slot& slot : slots) {
    slot.first.store(0);
    slot.second.store(0);
  }
}

CounterSlots& GetCounterSlots() {
  static CounterSlots slots;
  return slots;
}

// fetch_add returns the value before the addition, hence the extra 1.
std::int64_t IncrementCounter(std::atomic<std::int64_t>& counter) { return counter.fetch_add(1) + 1; }

void AddToCounter(std::atomic<std::int64_t>& counter, std::int64_t amount) { counter.fetch_add(amount); }

std::int64_t AddToCounterAndGet(std::atomic<std::int64_t>& counter, std::int64_t amount) {
  return counter.fetch_add(amount) + amount;
}

}  // namespace Orvex
