/*
 * Builds an image from a grid of framebuffer colours and hands it to the saver picked by the file
 * extension. The metadata is filled first, then either the float or the display grid is filtered
 * into the pixels row by row in parallel. The global correction supplies the recorded gamma and
 * also goes on to the saver.
 */
#include "output/FramebufferImage.h"

#include "foundation/ParallelFor.h"
#include "framebuffer/FilteredPixel.h"
#include "framebuffer/NumericOverflow.h"
#include "output/Image.h"
#include "output/ImageSaving.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/InvalidationAccumulator.h"
#include "scene/RenderSettings.h"

#include <cwctype>
#include <optional>

namespace Orvex {

namespace {

bool IsFloatExtension(const std::wstring& path)
{
    // A dot in a folder name does no harm: "out.v2/frame" gives ".v2/frame", which matches neither
    // extension, while "Shot.EXR" is lowered to ".exr" and matches.
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension == L".hdr" || extension == L".exr";
}

// Every image pixel: the filtered colour of `colours`, a grid of the image's size.
void MakeFramebufferImage(Image& image, const Grid<Colour>& colours, const Filter& filter)
{
    const std::uint64_t width = image.GetWidth();
    const FilterFootprint footprint(filter, colours.GetWidth(), colours.GetHeight());
    // Each task writes only row y of the image, so the rows need no lock among themselves.
    ParallelFor(0, image.GetHeight(), [&](std::uint64_t y) {
        for (std::uint64_t x = 0; x < width; ++x)
            image.GetPixel(x, y) = FilteredPixel(x, y, colours, footprint);
    });
}

} // namespace

bool SaveFramebufferImage(const std::wstring& path, bool alpha, const Grid<Colour>& displayColours,
                          const Grid<Colour>& floatColours, const Filter& filter, std::uint64_t tracedSamples)
{
    const ColourCorrection::ColourCorrectionManager* const correction = GetGlobalColourCorrection();
    // The size comes from the display grid even when the float grid is the one filtered, so both
    // grids must have the same dimensions.
    Image image(Narrow32(displayColours.GetWidth()), Narrow32(displayColours.GetHeight()));
    ImageMetadata& metadata = image.GetMetadata();
    if (const std::optional<Pixel::Region>& region = GetRenderSettings().GetRenderRegion())
        metadata.SetValues("Region", {NarrowSigned32(region->minX), NarrowSigned32(region->minY),
                                      NarrowSigned32(region->maxX), NarrowSigned32(region->maxY)});
    metadata.SetInt("History", GetInvalidationAccumulator()->TakeAll().GetBits());
    metadata.SetUnsigned("fbsamples", Narrow32(tracedSamples));
    metadata.SetFloat("Gamma", correction != nullptr ? correction->GetGamma() : 1.0f);
    MakeFramebufferImage(image, IsFloatExtension(path) ? floatColours : displayColours, filter);
    return SaveImageByExtension(path, image, alpha, correction);
}

} // namespace Orvex
