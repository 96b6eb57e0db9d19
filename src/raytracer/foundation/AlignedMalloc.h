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

// A standard allocator over a pair of block functions: Blocks::Allocate(bytes, alignment),
// which throws BadAlloc on failure, and Blocks::Free(memory, bytes).
template <class T, unsigned int Alignment, class Blocks>
class BlockAllocator {
public:
    using value_type = T;

    template <class U>
    struct rebind {
        using other = BlockAllocator<U, Alignment, Blocks>;
    };

    BlockAllocator() noexcept = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U, Alignment, Blocks>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw BadAlloc();
        return static_cast<T*>(Blocks::Allocate(n * sizeof(T), Alignment));
    }

    void deallocate(T* p, std::size_t n) noexcept { Blocks::Free(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const BlockAllocator<U, Alignment, Blocks>&) const noexcept
    {
        return true;
    }
};

struct AlignedBlocks {
    static void* Allocate(std::size_t size, unsigned int alignment) { return AlignedMalloc(size, alignment); }
    static void Free(void* memory, std::size_t) noexcept { AlignedFree(memory); }
};

// Standard allocator over AlignedMalloc, for the engine's large arrays.
template <class T, unsigned int Alignment = 64>
using AlignedAllocator = BlockAllocator<T, Alignment, AlignedBlocks>;

} // namespace Orvex
