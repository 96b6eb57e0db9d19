#pragma once
// The allocator of the engine's large arrays that are filled on the worker team: it leaves what
// a container would value-initialise unconstructed, so that the owner constructs or writes each
// new element on the workers and a large block's pages are first touched there rather than one
// by one on the calling thread; and it asks for huge pages behind a large block before anything
// touches it. Only for elements that the owner constructs itself, or of a trivially copyable and
// destructible type that it writes before any read.
#include "platform/LargePages.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace Orvex {

template <class T>
class UnconstructedAllocator {
public:
    using value_type = T;

    UnconstructedAllocator() noexcept = default;
    template <class U>
    UnconstructedAllocator(const UnconstructedAllocator<U>&) noexcept
    {
    }

    // From std::allocator, which keeps an over-aligned element's alignment (a pixel cell is a
    // cache line); the large-page allocator's small blocks would not.
    T* allocate(std::size_t count)
    {
        T* const block = std::allocator<T>().allocate(count);
        platform::AdviseHugePages(block, count * sizeof(T));
        return block;
    }
    void deallocate(T* block, std::size_t count) noexcept { std::allocator<T>().deallocate(block, count); }

    // Value-initialisation is left to the owner, which constructs or writes every new element.
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Arguments>
    void construct(U* element, Arguments&&... arguments)
    {
        std::construct_at(element, std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const UnconstructedAllocator&, const UnconstructedAllocator&) noexcept { return true; }
};

} // namespace Orvex
