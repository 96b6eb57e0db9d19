#pragma once
// The allocators that GI light samples, cut entries and final-gather samples come from: one
// per processor, taking memory from the general heap, so that every worker allocates without
// a lock and what it makes outlives the shading samples of a pass.
#include "foundation/SampleAllocator.h"

#include <cstddef>
#include <vector>

namespace Orvex {

class GIWorkerAllocators {
public:
    // One per processor.
    GIWorkerAllocators();
    // count allocators, at least 1; a parallel run must not have more workers than that.
    explicit GIWorkerAllocators(std::size_t count);
    GIWorkerAllocators(const GIWorkerAllocators&) = delete;
    GIWorkerAllocators& operator=(const GIWorkerAllocators&) = delete;

    // The calling worker's during a parallel run, else the first.
    SampleAllocator& ForCurrentWorker() { return CurrentWorkerAllocator(allocators_); }
    std::size_t Count() const { return allocators_.size(); }

private:
    std::vector<PassThroughAllocator> allocators_;
};

} // namespace Orvex
