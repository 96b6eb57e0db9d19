#pragma once
// The machine's and the process's memory. Each query gives 0 when the system
// cannot be asked.
#include <cstdint>
#include <string>
#include <utility>

namespace Orvex {

// Total physical memory, read once and kept.
std::uint64_t EnsureTotalPhysicalMemory();
// Three quarters of the physical memory: the default sample-memory limit.
std::uint64_t GetAutoMemoryLimit();
// (total / 4) * 3, integer division first.
std::uint64_t AutoMemoryLimitFor(std::uint64_t totalPhysical);

// Available physical, available virtual.
std::pair<std::uint64_t, std::uint64_t> GetAvailableMemory();
std::uint64_t GetAvailablePhysicalMemory();
std::uint64_t GetAvailableVirtualMemory();
std::uint64_t GetWorkingSetSize();
std::uint64_t GetPeakWorkingSetSize();

// "label: working set / peak working set" in bytes on the log; nothing when the
// process cannot be asked.
void LogMemoryUsage(const std::string& label);

}  // namespace Orvex
