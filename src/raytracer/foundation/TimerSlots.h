#pragma once
// Numbered stopwatches. Slot 0 is never handed out: restarting it makes a new slot.
#include <cstdint>
#include <string>

namespace Orvex {

// Starts a new slot and returns its index (1 for the first).
std::uint32_t NewTimer();
// Restarts the slot and returns its index; index 0 starts a new slot. Throws
// std::out_of_range "invalid vector<T> subscript" for an index never handed out.
std::uint32_t RestartTimer(std::uint32_t index);
// Time since the slot started, as "hh:mm:ss" with ".ffffff" when there is a fraction.
std::string TimerElapsedText(std::uint32_t index);

}  // namespace Orvex
