#pragma once
// Room for one object that starts empty without being written. An empty std::optional clears
// its whole payload when made, which the ray queues on the shading path's stack, each with
// room for dozens of rays, would pay at every shading point.
#include <new>
#include <utility>

namespace Orvex {

template <class T>
class UninitialisedSlot {
public:
    UninitialisedSlot() {}
    ~UninitialisedSlot() { reset(); }
    UninitialisedSlot(const UninitialisedSlot&) = delete;
    UninitialisedSlot& operator=(const UninitialisedSlot&) = delete;

    template <class... Args>
    T& emplace(Args&&... args)
    {
        reset();
        T* const made = ::new (static_cast<void*>(bytes_)) T(std::forward<Args>(args)...);
        engaged_ = true;
        return *made;
    }
    void reset()
    {
        if (!engaged_)
            return;
        engaged_ = false;
        std::launder(reinterpret_cast<T*>(bytes_))->~T();
    }
    bool has_value() const { return engaged_; }
    T& operator*() { return *std::launder(reinterpret_cast<T*>(bytes_)); }
    const T& operator*() const { return *std::launder(reinterpret_cast<const T*>(bytes_)); }

private:
    alignas(T) unsigned char bytes_[sizeof(T)];
    bool engaged_ = false;
};

} // namespace Orvex
