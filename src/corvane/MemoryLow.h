#pragma once
// Whether the machine runs short of memory, for the low-memory autosave.
#include <optional>

#include "platform/ProcessInfo.h"

namespace Orvex {

inline constexpr std::uint64_t LowPhysicalMemoryBytes = 1073741824;  // 1 GiB
inline constexpr std::uint64_t LowVirtualMemoryBytes = 536870912;    // 512 MiB

// True unless the figures are known and at least 1 GiB of physical memory and 512 MiB of
// address space are available: an unknown state counts as low.
bool IsMemoryLow(const std::optional<platform::SystemMemory>& memory);
// From /proc/meminfo and the process's address-space limit.
bool IsMemoryLow();

}  // namespace Orvex
