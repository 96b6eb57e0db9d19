#pragma once
// Room for one object that is neither written nor read until the owner puts an object in. An
// empty std::optional clears its whole payload when made and tests a flag when it ends, which
// the ray queues on the shading path's stack, each with room for dozens of rays, would pay at
// every shading point. The owner keeps count of which slots hold an object and ends each of
// those with reset.
#include <new>
#include <utility>

namespace Orvex {

template <class T>
class UninitialisedSlot {
public:
    UninitialisedSlot() {}
    UninitialisedSlot(const UninitialisedSlot&) = delete;
    UninitialisedSlot& operator=(const UninitialisedSlot&) = delete;

    // The slot must be empty.
    template <class... Args>
    T& emplace(Args&&... args)
    {
        return *::new (static_cast<void*>(bytes_)) T(std::forward<Args>(args)...);
    }
    // The slot must hold an object; it is empty afterwards.
    void reset() { (**this).~T(); }
    T& operator*() { return *std::launder(reinterpret_cast<T*>(bytes_)); }

private:
    alignas(T) unsigned char bytes_[sizeof(T)];
};

} // namespace Orvex
