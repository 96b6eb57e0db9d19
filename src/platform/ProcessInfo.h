#pragma once
// Process, memory and processor queries of the running machine (Linux /proc and sysconf).
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Whole-machine memory in bytes, from /proc/meminfo and the process's address-space limit.
struct SystemMemory {
  std::uint64_t totalPhysical = 0;      // MemTotal
  std::uint64_t availablePhysical = 0;  // MemAvailable (MemFree on kernels without it)
  std::uint64_t totalSwap = 0;          // SwapTotal
  std::uint64_t freeSwap = 0;           // SwapFree
  std::uint64_t totalVirtual = 0;       // address space the process may use (RLIMIT_AS, else the user range)
  std::uint64_t availableVirtual = 0;   // totalVirtual less the process's current VmSize
};

// This process's memory in bytes, from /proc/self/status.
struct ProcessMemory {
  std::uint64_t workingSet = 0;      // VmRSS
  std::uint64_t peakWorkingSet = 0;  // VmHWM
  std::uint64_t virtualSize = 0;     // VmSize
};

// Empty when the files cannot be read or lack the fields.
std::optional<SystemMemory> QuerySystemMemory();
std::optional<ProcessMemory> QueryProcessMemory();

// Online processors, at least 1.
unsigned ProcessorCount();

// The parsers behind the queries; "kB" fields become bytes.
std::optional<SystemMemory> ParseMeminfo(std::string_view meminfo);
std::optional<ProcessMemory> ParseProcessStatus(std::string_view status);

}  // namespace platform
