#pragma once
// The guided sampler's display grid: the display words of the render region, and the
// diagnostic colours of the sampler's state that a display may blend into them.
#include "foundation/Colour.h"
#include "foundation/Grid.h"
#include "foundation/Pixel.h"

#include <cstdint>

namespace Orvex {

class GuidedSampler;

class SamplingDiagnostics {
public:
    explicit SamplingDiagnostics(const GuidedSampler& sampler_) : sampler(sampler_) {}

    // The grid takes the region's size; its words stay undefined until written.
    void Resize(const Pixel::Region& region);

    // The colour a diagnostics mode shows for image pixel (x, y): 0 "Supersampling",
    // 1 "Contrast", 2 "Density", 3 "Convergence", 4 "Convergence Float"; alpha 1. Modes 5
    // "Info" and 6 "None" show nothing; any other mode gives (0, 0, 0, 0).
    Colour GetDiagnosticColour(int mode, std::uint64_t x, std::uint64_t y) const;
    // The display word at image coordinates (x, y) inside the region.
    std::uint32_t GetDisplayWord(std::uint64_t x, std::uint64_t y) const
    {
        return display.At(x - corner.x, y - corner.y);
    }
    // Row y of the display words of the rectangle from (x0, y0), w wide, into out.
    void CopyDisplayRow(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint32_t* out, std::uint64_t y) const;
    // Region-sized, cell (0, 0) the region's top-left pixel.
    Grid<std::uint32_t>& GetDisplayGrid() { return display; }

private:
    const GuidedSampler& sampler;
    Pixel::Position corner;
    Grid<std::uint32_t> display;
};

} // namespace Orvex
