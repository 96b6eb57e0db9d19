#pragma once
// Light samples are built in blocks of the trace context's current allocator.
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace Orvex {

// The allocator samples at the context's shading point come from.
inline SampleAllocator& CurrentSampleAllocator(const TraceContext& context)
{
    SampleAllocator* const allocator = context.GetCurrentAllocator();
    if (allocator == nullptr)
        throw std::logic_error("A light sample needs a sample allocator");
    return *allocator;
}

// How many records of T one allocator block holds (blocks are at most 65535 bytes).
template <class T>
inline constexpr std::uint32_t kRecordsPerBlock = 65535 / sizeof(T);

// The block goes back when the constructor throws.
template <class T, class... Args>
T* ConstructSample(SampleAllocator& allocator, Args&&... args)
{
    void* const block = allocator.Allocate(sizeof(T));
    try {
        return new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        allocator.Free(block);
        throw;
    }
}

} // namespace Orvex
