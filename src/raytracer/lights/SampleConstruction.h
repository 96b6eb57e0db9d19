#pragma once
// Light samples are built in blocks of the trace context's current allocator.
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"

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
