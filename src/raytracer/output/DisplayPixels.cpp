/*
 * Turns the accessor's linear colours into packed display words, holding the framebuffer lock from
 * before the active correction is looked up until the last pixel is appended.
 */
#include "output/DisplayPixels.h"

#include "output/DisplayPacking.h"

#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"

#include <mutex>

namespace Orvex {

void BuildDisplayPixels(std::vector<std::uint32_t>& out, std::uint64_t width, std::uint64_t height,
                        PixelAccessor accessor)
{
    const std::lock_guard lock(GetFramebufferLock());
    // Declared ahead of the packer, which keeps only a reference to its correction, so this
    // fallback outlives it.
    const ColourCorrection::DefaultColourCorrection identity;
    const ColourCorrection::ColourCorrectionManager* const active = GetGlobalColourCorrection();
    const ColourCorrection::ColourCorrectionManager& correction = active != nullptr ? *active : identity;
    if (width == 0 || height == 0)
        return;
    const DisplayPacker packer(correction);
    out.reserve(out.size() + width * height);
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x)
            out.push_back(packer.Pack(accessor(x, y)));
}

} // namespace Orvex
