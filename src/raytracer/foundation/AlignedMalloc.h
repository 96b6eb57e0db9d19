#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace Orvex {

class BadAlloc : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// Size bytes aligned to alignment (a power of two); throws BadAlloc on failure.
// Release with AlignedFree.
void* AlignedMalloc(std::size_t size, unsigned int alignment);
void AlignedFree(void* memory) noexcept;

// Standard allocator over AlignedMalloc, for the engine's large arrays.
template <class T, unsigned int Alignment = 64>
class AlignedAllocator {
public:
    using value_type = T;

    template <class U>
    struct rebind {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() noexcept = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw BadAlloc();
        return static_cast<T*>(AlignedMalloc(n * sizeof(T), Alignment));
    }

    void deallocate(T* p, std::size_t) noexcept { AlignedFree(p); }

    template <class U>
    bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept { return true; }
};

} // namespace Orvex
