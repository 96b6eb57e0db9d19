#pragma once
// Where samples are built. A tracing pass allocates from one private heap shared by all
// workers and destroyed with the pass; final gathering uses the free store so that its
// samples outlive the pass heap.
#include "platform/Heap.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Orvex {

// The heap an allocator made without one refers to; lives from first use to exit.
const std::shared_ptr<Heap>& DefaultSampleHeap();

class SampleAllocator {
public:
    // An empty heap reference takes the default heap instead.
    explicit SampleAllocator(std::shared_ptr<Heap> heap = nullptr);
    // Copies allocate from the same heap.
    SampleAllocator(const SampleAllocator&) = default;
    SampleAllocator& operator=(const SampleAllocator&) = default;
    virtual ~SampleAllocator() = default;

    // Requests above 65535 bytes fail with boost's positive_overflow ("bad numeric
    // conversion: positive overflow") and allocate nothing; an exhausted heap throws
    // HeapBadAlloc ("bad allocation").
    virtual void* Allocate(std::size_t bytes);
    virtual void Free(void* block);

    const std::shared_ptr<Heap>& GetHeap() const { return heap; }

private:
    std::shared_ptr<Heap> heap;
};

// Allocates with the global operator new and frees with operator delete; its heap
// reference is the default heap's and is never used.
class PassThroughAllocator : public SampleAllocator {
public:
    PassThroughAllocator() = default;

    void* Allocate(std::size_t bytes) override;
    void Free(void* block) override;
};

// One pass-through allocator per worker (GetProcessorCount() of them).
std::vector<PassThroughAllocator> MakeWorkerPassThroughAllocators();

// The calling worker's element while a parallel loop runs, element 0 otherwise.
PassThroughAllocator& CurrentWorkerAllocator(std::vector<PassThroughAllocator>& allocators);

}  // namespace Orvex
