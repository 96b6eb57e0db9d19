#pragma once
// What the random stage's parallel draws work in: the band each draw went to, each part's
// draws by band and each worker's sort of the bands' positions. Kept by the sampler from stage
// to stage, so that a new stage's large rounds do not fault their pages in anew.
#include "foundation/TileOrder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {

// A draw that the band of its cell's row decides on: the cell, then the samples its pixel had
// before the draw, or kRefused.
struct BandDraw {
    static constexpr std::uint32_t kRefused = 0xFFFFFFFFu;
    std::uint32_t cell;
    std::uint32_t before;
};

struct RandomDrawBuffers {
    std::unique_ptr<std::uint8_t[]> bandOf;
    std::uint64_t capacity = 0;
    std::vector<std::vector<BandDraw>> byBand;
    std::vector<TileSortScratch> sortScratch;
};

} // namespace Orvex
