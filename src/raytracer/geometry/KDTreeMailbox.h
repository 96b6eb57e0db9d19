#pragma once
// The last eight distinct objects one traversal tested, so that an object lying
// in several leaves is not tested again while it is among them.
#include <cstdint>
#include <immintrin.h>

namespace Orvex {

class KDTreeMailbox {
public:
    bool Contains(std::uint32_t index) const
    {
        const __m128i key = _mm_set1_epi32(static_cast<int>(index));
        const __m128i low = _mm_cmpeq_epi32(key, _mm_load_si128(reinterpret_cast<const __m128i*>(entries_)));
        const __m128i high = _mm_cmpeq_epi32(key, _mm_load_si128(reinterpret_cast<const __m128i*>(entries_ + 4)));
        return _mm_movemask_epi8(_mm_or_si128(low, high)) != 0;
    }

    // Replaces the oldest entry.
    void Insert(std::uint32_t index)
    {
        entries_[cursor_] = static_cast<std::int32_t>(index);
        cursor_ = static_cast<std::uint8_t>((cursor_ + 1) & 7);
    }

private:
    // -1 matches no object: indices stay below 2^31.
    alignas(16) std::int32_t entries_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::uint8_t cursor_ = 0;
};

} // namespace Orvex
