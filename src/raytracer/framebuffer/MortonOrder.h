#pragma once
// Orders image-plane positions along the Morton curve of the pixels they fall in, so that
// consecutive positions, and so each worker's packets of four and the packets after them,
// cover neighbouring pixels: the four pixels of every aligned 2 x 2 block come together.
#include "foundation/Vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace Orvex {

// The sort's working copies of the positions with their keys, kept by the caller from sort to
// sort so that their pages are not faulted in anew. Trivial, so that they are first touched by
// the workers that fill them.
struct MortonSortBuffer {
    struct Keyed {
        std::uint32_t key;
        float x;
        float y;
    };
    std::unique_ptr<Keyed[]> items;
    std::unique_ptr<Keyed[]> other;
    std::size_t capacity = 0;
};

// Stable: positions in one pixel keep their order. Pixels are found as the sample tracer
// files samples, for a width x height image. Runs on the worker team, so it is called from
// outside it.
void SortByPixelMortonCode(std::span<Vector2> positions, std::uint32_t width, std::uint32_t height,
                           MortonSortBuffer& buffer);

} // namespace Orvex
