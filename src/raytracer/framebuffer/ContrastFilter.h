#pragma once
// Per-pixel contrast of the image so far, one value per colour channel and alpha, from which
// the guided sampler gives pixels their budgets.
#include "foundation/Colour.h"
#include "foundation/Grid.h"
#include "foundation/Vector.h"
#include "framebuffer/VoronoiGrid.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Orvex {

class PixelSample;
class ToneMapper;

// Averages a caller resolved already: the clamped element-0 average of image pixel (x, y) in
// colours, exact for a pixel whose cell of `resolved` (region-sized) is set and that has
// received no sample since.
struct ResolvedAverages {
    const Grid<Colour>& colours;
    const Grid<char>& resolved;
    std::uint64_t minX, minY;
};

class ContrastFilter {
public:
    // Writes every cell of the contrast grid; both grids cover the render region.
    virtual void Apply(const VoronoiGrid& voronoi, Grid<Vector4>& contrast) const = 0;
    virtual ~ContrastFilter() = default;
};

// The Weber contrast of a pixel's colour against the mean colour of a window around it, each
// window cell represented by its nearest sampled pixel. The window is 5 x 5 where the density
// is 1 or less and shrinks to 3 x 3 in dense areas.
class WeberContrastFilterSW final : public ContrastFilter {
public:
    static constexpr std::uint64_t kRadius = 5;

    explicit WeberContrastFilterSW(const Grid<float>& density_, const ResolvedAverages* resolved_ = nullptr)
        : density(density_), resolved(resolved_)
    {
    }

    void Apply(const VoronoiGrid& voronoi, Grid<Vector4>& contrast) const override;
    // Region coordinates.
    Vector4 PixelContrast(const VoronoiGrid& voronoi, std::int64_t x, std::int64_t y,
                          const ToneMapper* toneMapper) const;
    // The window side at a pixel: 3, 4 or 5.
    std::uint64_t WindowSide(std::int64_t x, std::int64_t y) const;

private:
    // The contrast at (x, y) with each sampled pixel's colour taken by its Voronoi cell index.
    template <class ColourOfCell>
    Vector4 WindowContrast(const VoronoiGrid& voronoi, std::int64_t x, std::int64_t y,
                           const ColourOfCell& colourOf) const;

    std::uint64_t radius = kRadius;
    std::int32_t element = 0;
    const Grid<float>& density;
    // Not owned; null: every colour is averaged here.
    const ResolvedAverages* resolved;
};

std::shared_ptr<ContrastFilter> MakeWeberContrastFilter(const Grid<float>& density,
                                                        const ResolvedAverages* resolved = nullptr);

// The index of the centre cell that a Voronoi cell refers to, or none when it knows none.
// Inline: a contrast pass asks it for every cell of every pixel's window.
inline std::optional<std::uint64_t> NearestSampledCell(const VoronoiGrid& voronoi, std::uint64_t x, std::uint64_t y)
{
    const VoronoiDistanceReference& cell = voronoi.At(x, y);
    if (cell.distance == VoronoiDistanceReference::kUnknown)
        return std::nullopt;
    if (cell.IsCentre())
        return x + y * voronoi.GetWidth();
    // A centre's cell holds its pixel.
    if (cell.reference >= voronoi.GetCellCount() || !voronoi.Data()[cell.reference].IsCentre())
        return std::nullopt;
    return cell.reference;
}
// The sampled pixel that a Voronoi cell refers to, or null when it knows none.
const PixelSample* NearestSampledPixel(const VoronoiGrid& voronoi, std::uint64_t x, std::uint64_t y);

} // namespace Orvex
