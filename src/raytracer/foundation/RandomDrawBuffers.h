#pragma once
// What the random stage's parallel draws work in: the drawn cells, the counts their pixels had
// and each part's draws by band. Kept by the sampler from stage to stage, so that a new
// stage's large rounds do not fault their pages in anew.
#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {

struct RandomDrawBuffers {
    std::unique_ptr<std::uint32_t[]> cells;
    std::unique_ptr<std::uint16_t[]> order;
    std::uint64_t capacity = 0;
    std::vector<std::vector<std::uint32_t>> byBand;
};

} // namespace Orvex
