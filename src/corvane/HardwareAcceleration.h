#pragma once
// The "Hardware Acceleration" preference: it ticks the menu item, is logged and kept in the
// profile; nothing draws or renders differently because of it.
#include <atomic>
#include <string_view>

namespace Orvex {

inline constexpr std::wstring_view HardwareAccelerationEntry = L"hardware acceleration";

// False at process start.
inline std::atomic<bool> HardwareAccelerationEnabled{false};

bool IsHardwareAccelerationEnabled();
// Each sets the flag and logs an empty line, then the state line.
void EnableHardwareAcceleration();
void DisableHardwareAcceleration();

// Start-up: applies the profile value (1 when absent); any non-zero value enables.
void LogHardwareAcceleration();

// The menu command: disables when the item is ticked, else enables, then stores the new
// state (0 or 1) in the profile. Returns the new state, which the item's tick follows.
bool ToggleHardwareAcceleration(bool itemChecked);

}  // namespace Orvex
