#pragma once
// The allocator of a grid's cells. It leaves the cells that a container would value-initialise
// unconstructed, so that the grid can construct them on the worker team and a large grid's
// pages are first touched there rather than one by one on the calling thread; and it asks for
// huge pages behind a large block before anything touches it.
#include "platform/LargePages.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace Orvex {

template <class T>
class GridCellAllocator {
public:
    using value_type = T;

    GridCellAllocator() noexcept = default;
    template <class U>
    GridCellAllocator(const GridCellAllocator<U>&) noexcept
    {
    }

    // From std::allocator, which keeps an over-aligned cell's alignment (a pixel cell is a
    // cache line); the large-page allocator's small blocks would not.
    T* allocate(std::size_t count)
    {
        T* const block = std::allocator<T>().allocate(count);
        platform::AdviseHugePages(block, count * sizeof(T));
        return block;
    }
    void deallocate(T* block, std::size_t count) noexcept { std::allocator<T>().deallocate(block, count); }

    // Value-initialisation is left to the grid, which constructs every new cell itself.
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Arguments>
    void construct(U* cell, Arguments&&... arguments)
    {
        std::construct_at(cell, std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const GridCellAllocator&, const GridCellAllocator&) noexcept { return true; }
};

} // namespace Orvex
