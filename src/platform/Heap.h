#pragma once
// The private heap that samples live on: one per tracing pass, shared by every worker,
// everything in it released at once when the last owner lets go.
#include "platform/Arena.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace Orvex {

// A heap that cannot give memory: std::bad_alloc whose text is "bad allocation".
class HeapBadAlloc : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

class Heap {
public:
    Heap() noexcept = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // A new heap with a fresh shared owner; HeapBadAlloc when it cannot be made.
    static std::shared_ptr<Heap> Create();

    // Null when the heap is exhausted; the block's size counts into BytesAllocated.
    void* Allocate(std::size_t bytes) noexcept { return arena_.Allocate(bytes); }
    // The size the block was allocated with.
    static std::size_t Size(const void* block) noexcept { return platform::Arena::Size(block); }
    // The block's size counts into BytesFreed; null is ignored.
    void Free(void* block) noexcept { arena_.Free(block); }

    // Statistics: running totals over the heap's life.
    std::uint64_t BytesAllocated() const noexcept { return arena_.BytesAllocated(); }
    std::uint64_t BytesFreed() const noexcept { return arena_.BytesFreed(); }

private:
    platform::Arena arena_;
};

}  // namespace Orvex
