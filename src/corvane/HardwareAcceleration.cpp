/*
 * Keeps one atomic flag and its profile entry in step. Start-up sets the flag from the entry; the
 * menu command sets it from the item's tick and then writes the entry. Both go through one setter,
 * which also logs the state.
 */
#include "corvane/HardwareAcceleration.h"

#include <ostream>

#include "corvane/ProfileValues.h"
#include "foundation/Logstream.h"

namespace Orvex {
namespace {

void SetHardwareAcceleration(bool enabled) {
  HardwareAccelerationEnabled = enabled;
  GetLogstream() << std::endl
                 << "Hardware Acceleration: " << (enabled ? "Enabled" : "Disabled") << std::endl;
}

}  // namespace

bool IsHardwareAccelerationEnabled() { return HardwareAccelerationEnabled; }

void EnableHardwareAcceleration() { SetHardwareAcceleration(true); }

void DisableHardwareAcceleration() { SetHardwareAcceleration(false); }

void LogHardwareAcceleration() {
  if (GetProfileInt(HardwareAccelerationEntry, 1) != 0)
    EnableHardwareAcceleration();
  else
    DisableHardwareAcceleration();
}

bool ToggleHardwareAcceleration(bool itemChecked) {
  // The tick, not the flag, picks the direction: a ticked item stores 0 even if the flag was
  // already false.
  if (itemChecked)
    DisableHardwareAcceleration();
  else
    EnableHardwareAcceleration();
  const bool enabled = IsHardwareAccelerationEnabled();
  WriteProfileInt(HardwareAccelerationEntry, enabled ? 1 : 0);
  return enabled;
}

}  // namespace Orvex
