#pragma once
// Starts loading the cache line that holds an address. GCC takes a function that only
// prefetches with its builtin for one without effects and drops calls to it; a volatile asm
// statement it keeps wherever it ends up. A prefetch never faults, so any address serves.
#include <cstdint>

namespace Orvex {

inline void Prefetch(const void* address)
{
    asm volatile("prefetcht0 (%0)" : : "r"(address));
}

inline void Prefetch(std::uintptr_t address)
{
    Prefetch(reinterpret_cast<const void*>(address));
}

} // namespace Orvex
