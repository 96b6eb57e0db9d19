#pragma once
// The sample records of one light-sample container, in as many blocks of the shading point's allocator as
// they need (a block holds at most 65535 bytes), so that no record lives on the general heap.
// The caller constructs the records in place; records are given back with their blocks, never
// destroyed one by one, so they must hold nothing of their own.
#include "foundation/Sample.h"
#include "foundation/SampleAllocator.h"

#include <algorithm>
#include <cstdint>

namespace Orvex {

template <class T>
class SampleRecordBlocks {
public:
    static constexpr std::uint32_t kRecordsPerBlock = 65535 / sizeof(T);

    // Room for count records; on failure whatever was taken goes back before the throw.
    void Allocate(SampleAllocator& allocator, std::uint32_t count)
    {
        blockCount_ = (count + kRecordsPerBlock - 1) / kRecordsPerBlock;
        if (blockCount_ == 0)
            return;
        try {
            blocks_ = static_cast<T**>(allocator.Allocate(blockCount_ * sizeof(T*)));
            std::fill_n(blocks_, blockCount_, nullptr);
            for (std::uint32_t b = 0; b < blockCount_; ++b) {
                const std::uint32_t records = std::min(kRecordsPerBlock, count - b * kRecordsPerBlock);
                blocks_[b] = static_cast<T*>(allocator.Allocate(records * sizeof(T)));
            }
        } catch (...) {
            Release(allocator);
            throw;
        }
    }

    // Gives every block back; the records hold nothing of their own.
    void Release(SampleAllocator& allocator)
    {
        if (blocks_ == nullptr)
            return;
        for (std::uint32_t b = 0; b < blockCount_; ++b)
            if (blocks_[b] != nullptr)
                allocator.Free(blocks_[b]);
        allocator.Free(blocks_);
        blocks_ = nullptr;
        blockCount_ = 0;
    }

    // Where record i lives, constructed or not.
    T* Slot(std::uint32_t i) const { return blocks_[i / kRecordsPerBlock] + i % kRecordsPerBlock; }
    T& operator[](std::uint32_t i) const { return *Slot(i); }

private:
    T** blocks_ = nullptr;
    std::uint32_t blockCount_ = 0;
};

} // namespace Orvex
