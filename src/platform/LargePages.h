#pragma once
// Memory for large arrays, on the system's huge pages where it offers them. A KD-tree of a
// million triangles touches a few hundred megabytes while it is built; faulting that in
// 4 KiB at a time costs more than the build itself where page faults are slow.
#include <cstddef>
#include <limits>
#include <new>

namespace platform {

// Blocks of at least this size are aligned to it and advised as huge pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Null when memory is exhausted; any size, 0 included, gives a distinct block.
void* AllocateLarge(std::size_t bytes) noexcept;
// Null is ignored.
void FreeLarge(void* block) noexcept;
// Asks for huge pages behind the whole huge pages inside a block that some other allocator
// gave, before it is first written: filling it then costs one page fault per 2 MiB, not one
// per 4 KiB. Only advice: a block holding no whole huge page, or a kernel without them,
// leaves it as it is.
void AdviseHugePages(void* block, std::size_t bytes) noexcept;

// For standard containers whose contents can grow large.
template <class T>
class LargePageAllocator {
public:
    using value_type = T;

    LargePageAllocator() noexcept = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        void* const block = AllocateLarge(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { FreeLarge(block); }

    friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) noexcept { return true; }
};

} // namespace platform
