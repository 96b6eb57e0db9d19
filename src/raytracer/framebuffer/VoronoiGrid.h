#pragma once
// For every pixel of the render region, the nearest pixel that holds samples: the guided
// sampler stamps it as pixels receive their first sample, the contrast filter measures
// against it and the display shows unsampled pixels in their nearest sampled pixel's colour.
#include "foundation/Grid.h"

#include <cstdint>
#include <limits>

namespace Orvex {

struct VoronoiDistanceReference {
    static constexpr std::int32_t kUnknown = std::numeric_limits<std::int32_t>::max();

    // The centre's PixelSample address at a centre; elsewhere the centre's cell index
    // x + y * width.
    std::uint64_t reference = 0;
    // Squared distance in pixels to the centre: 0 at a centre, kUnknown with no centre known.
    std::int32_t distance = kUnknown;

    bool IsCentre() const { return distance == 0; }
    bool operator==(const VoronoiDistanceReference&) const = default;
};

class VoronoiGrid : public Grid<VoronoiDistanceReference> {
public:
    using DistanceReference = VoronoiDistanceReference;
    using Grid::Grid;
};

} // namespace Orvex
