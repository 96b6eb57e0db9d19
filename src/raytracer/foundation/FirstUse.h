#pragma once
// A process-wide object made on its first use, for accessors on hot paths. Behind a plain
// function-local static every call saved registers for an initialiser it almost never ran;
// here a made object costs one load.
#include <atomic>

namespace Orvex {

namespace FirstUseDetail {

template <class T, T& (*Make)()>
[[gnu::noinline, gnu::cold]] T& Publish(std::atomic<T*>& made)
{
    // Make's own static decides between threads that come first at once.
    T& object = Make();
    made.store(&object, std::memory_order_release);
    return object;
}

} // namespace FirstUseDetail

// The object Make() answers, which must be the same on every call.
template <class T, T& (*Make)()>
T& OnFirstUse()
{
    static std::atomic<T*> made{nullptr};
    T* const object = made.load(std::memory_order_acquire);
    if (object != nullptr) [[likely]]
        return *object;
    return FirstUseDetail::Publish<T, Make>(made);
}

} // namespace Orvex
