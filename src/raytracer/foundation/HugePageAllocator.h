#pragma once
// Storage for the engine's largest arrays (a big mesh's triangles and records). A block of
// 2 MB or more is mapped on its own, in whole 2 MB pages that the kernel is asked to back
// with transparent huge pages, so filling it costs one page fault per 2 MB instead of one
// per 4 KB; a smaller block comes from AlignedMalloc.
#include "foundation/AlignedMalloc.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Orvex {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Size bytes aligned to alignment (a power of two, at most kHugePageBytes); throws BadAlloc
// on failure. Release with FreeHugePageBlock and the same size.
void* AllocateHugePageBlock(std::size_t size, unsigned int alignment);
void FreeHugePageBlock(void* memory, std::size_t size) noexcept;
// Has the workers fault in the pages of a block of that size, a share each, so that the
// kernel zeroes them in parallel before a single thread fills the block in order. Only a
// speed-up: a small block, a held worker team or a kernel without the request leaves it as it is.
void PopulateHugePageBlock(void* memory, std::size_t size);

struct HugePageBlocks {
    static void* Allocate(std::size_t size, unsigned int alignment) { return AllocateHugePageBlock(size, alignment); }
    static void Free(void* memory, std::size_t size) noexcept { FreeHugePageBlock(memory, size); }
};

template <class T, unsigned int Alignment = alignof(T)>
using HugePageAllocator = BlockAllocator<T, Alignment, HugePageBlocks>;

// The same storage, but a resize leaves new elements default-initialised (unset, for a
// trivial type): for an array that is then written in full, so that each page is first
// touched, and zeroed by the kernel, by whichever worker writes it.
template <class T, unsigned int Alignment = alignof(T)>
class UnsetHugePageAllocator : public HugePageAllocator<T, Alignment> {
public:
    template <class U>
    struct rebind {
        using other = UnsetHugePageAllocator<U, Alignment>;
    };

    UnsetHugePageAllocator() noexcept = default;
    template <class U>
    UnsetHugePageAllocator(const UnsetHugePageAllocator<U, Alignment>&) noexcept
    {
    }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

} // namespace Orvex
