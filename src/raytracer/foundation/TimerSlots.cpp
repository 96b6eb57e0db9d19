/*
 * Keeps start times in one growing vector behind a process-wide mutex. A timer's number is its
 * place in that vector, and slots are not removed, so a number stays valid. Elapsed text is the
 * current local time minus the stored start.
 */
#include "foundation/TimerSlots.h"

#include "foundation/LocalTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace Orvex {
namespace {

using boost::posix_time::ptime;

struct Slots {
  std::mutex lock;
  std::vector<ptime> starts;
};

Slots& GetSlots() {
  static Slots slots;
  return slots;
}

void CheckIndex(const std::vector<ptime>& starts, std::uint32_t index) {
  if (index >= starts.size()) throw std::out_of_range("invalid vector<T> subscript");
}

std::uint32_t AppendSlot(std::vector<ptime>& starts) {
  if (starts.empty()) starts.push_back(LocalTimeNow());  // the reserved slot 0
  starts.push_back(LocalTimeNow());
  // The first call leaves two entries and returns 1, the next returns 2.
  return static_cast<std::uint32_t>(starts.size() - 1);
}

}  // namespace

std::uint32_t NewTimer() {
  Slots& slots = GetSlots();
  const std::lock_guard guard(slots.lock);
  return AppendSlot(slots.starts);
}

std::uint32_t RestartTimer(std::uint32_t index) {
  Slots& slots = GetSlots();
  const std::lock_guard guard(slots.lock);
  // Tested before CheckIndex, which would reject 0 while the vector is empty and accept it
  // afterwards.
  if (index == 0) return AppendSlot(slots.starts);
  CheckIndex(slots.starts, index);
  slots.starts[index] = LocalTimeNow();
  return index;
}

std::string TimerElapsedText(std::uint32_t index) {
  Slots& slots = GetSlots();
  const std::lock_guard guard(slots.lock);
  CheckIndex(slots.starts, index);
  return boost::posix_time::to_simple_string(LocalTimeNow() - slots.starts[index]);
}

}  // namespace Orvex
