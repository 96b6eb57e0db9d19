/*
 * Provides the memory samples are built in, either from a shared heap or from the global free
 * store. Both allocators answer the same virtual calls, so a block must go back to the kind of
 * allocator that made it, and for heap blocks to one on the same heap.
 */
#include "foundation/SampleAllocator.h"

#include "foundation/Team.h"

#include <boost/numeric/conversion/cast.hpp>
#include <cstdint>
#include <new>

namespace Orvex {

const std::shared_ptr<Heap>& DefaultSampleHeap()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race for it.
    static const std::shared_ptr<Heap> heap = Heap::Create();
    return heap;
}

SampleAllocator::SampleAllocator(std::shared_ptr<Heap> heap_) : heap(heap_ ? std::move(heap_) : DefaultSampleHeap()) {}

void* SampleAllocator::Allocate(std::size_t bytes)
{
    // Sample records are small; anything larger is a fault of the caller.
    static_cast<void>(boost::numeric_cast<std::uint16_t>(bytes));
    void* const block = heap->Allocate(bytes);
    if (block == nullptr)
        throw HeapBadAlloc();
    return block;
}

void SampleAllocator::Free(void* block)
{
    heap->Free(block);
}

void* PassThroughAllocator::Allocate(std::size_t bytes)
{
    // The 65535-byte limit of the base class is not applied here, and exhaustion surfaces as the
    // exception operator new throws.
    return ::operator new(bytes);
}

void PassThroughAllocator::Free(void* block)
{
    ::operator delete(block);
}

std::vector<PassThroughAllocator> MakeWorkerPassThroughAllocators()
{
    return std::vector<PassThroughAllocator>(GetProcessorCount());
}

PassThroughAllocator& CurrentWorkerAllocator(std::vector<PassThroughAllocator>& allocators)
{
    return allocators[IsParallelRunning() ? CurrentWorkerIndex() : 0];
}

}  // namespace Orvex
