#include "framebuffer/DisplayConversion.h"

#include "foundation/ColourCorrection.h"
#include "framebuffer/GuidedSampler.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"

#include <mutex>

namespace Orvex {

std::uint32_t ColourToARGBOutputFilter::operator()(const PixelColourFunction& colour, std::uint64_t x,
                                                   std::uint64_t y) const
{
    Colour c = colour(static_cast<int>(x), static_cast<int>(y));
    if (correction != nullptr)
        c = correction->CorrectForDisplay(c);
    c = ClampColour(c, Colour(0.0f, 0.0f, 0.0f, 0.0f), Colour(1.0f, 1.0f, 1.0f, 1.0f));
    if (mode != 5 && mode != 6) {
        const Colour diagnostic = sampler.GetDiagnosticColour(mode, x, y);
        c.r = 0.3f * c.r + 0.7f * diagnostic.r;
        c.g = 0.3f * c.g + 0.7f * diagnostic.g;
        c.b = 0.3f * c.b + 0.7f * diagnostic.b;
    }
    return c.ToARGB();
}

void ConvertToDisplayPixels(GuidedSampler& sampler, PixelColourFunction& colour, int mode)
{
    {
        const std::lock_guard<std::mutex> lock(GetFramebufferLock());
        const ColourToARGBOutputFilter filter(sampler, mode, GetGlobalColourCorrection());
        sampler.GetDisplayGrid().ApplyFilter(colour, filter, sampler.GetRegion());
    }
    colour.clear();
}

} // namespace Orvex
