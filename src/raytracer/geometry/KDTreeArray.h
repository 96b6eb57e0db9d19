#pragma once
// The KD-tree's arrays and its build's lists, which can grow to hundreds of megabytes.
#include "platform/LargePages.h"

#include <new>
#include <utility>
#include <vector>

namespace Orvex {

// Growing a list leaves its new trivial elements unwritten: the build writes every node,
// index and key it makes room for, so that the first touch of a large array happens where it
// is filled, on the threads that fill it, and not in a zeroing pass on one thread.
template <class T>
class KDTreeAllocator : public platform::LargePageAllocator<T> {
public:
    KDTreeAllocator() noexcept = default;
    template <class U>
    KDTreeAllocator(const KDTreeAllocator<U>&) noexcept
    {
    }

    template <class U>
    void construct(U* place) noexcept(noexcept(::new (static_cast<void*>(place)) U))
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

template <class T>
using KDTreeArray = std::vector<T, KDTreeAllocator<T>>;

} // namespace Orvex
