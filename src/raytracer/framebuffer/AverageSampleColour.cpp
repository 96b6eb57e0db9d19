#include "framebuffer/AverageSampleColour.h"

#include "foundation/ColourSpaces.h"
#include "framebuffer/PixelSample.h"
#include "framebuffer/PixelToneMapping.h"
#include "output/ToneMapper.h"
#include "scene/RenderSettings.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Orvex {

namespace {

const Colour kUnit(1.0f, 1.0f, 1.0f, 1.0f);
const Colour kZero(0.0f, 0.0f, 0.0f, 0.0f);

// Sample i's colour, tone mapped unless it is a background sample the exposure leaves alone.
Colour MappedColour(const PixelSample& pixel, std::size_t i, const SampleAdjustments& adjustments, bool& foreground)
{
    Colour c = pixel.GetColour(i, adjustments.element);
    foreground = !pixel.samples[i].leftTheScene;
    if (adjustments.maps && (adjustments.affectsBackground || foreground))
        c = adjustments.toneMapper->Map(c);
    return c;
}

// Saturation and contrast of a sample's colour, in place: a colour handed back by value is
// written aside in halves and read back whole, a read that waits for both writes.
void Adjust(Colour& c, const SampleAdjustments& adjustments)
{
    ApplySaturation(c, adjustments.saturation);
    ApplyContrast(c, adjustments.contrast);
}

void AddAdjusted(const Colour& c, bool foreground, AdjustedColourSum& sums)
{
    if (c.a < 1.0f && foreground)
        sums.missing += 1.0f - c.a;
    sums.sum.r += c.r;
    sums.sum.g += c.g;
    sums.sum.b += c.b;
    sums.sum.a += c.a;
}

void Accumulate(const Colour& c, bool foreground, bool unclamped, const SampleAdjustments& adjustments,
                AdjustedColourSum& sums)
{
    Colour adjusted = unclamped ? c : ClampColour(c, kZero, kUnit);
    Adjust(adjusted, adjustments);
    AddAdjusted(adjusted, foreground, sums);
}

bool SameBits(const Colour& a, const Colour& b)
{
    return std::memcmp(&a, &b, sizeof(Colour)) == 0;
}

// Three channels of the same bits, and a number.
bool IsGrey(const Colour& c)
{
    const auto r = std::bit_cast<std::uint32_t>(c.r);
    return r == std::bit_cast<std::uint32_t>(c.g) && r == std::bit_cast<std::uint32_t>(c.b) && !std::isnan(c.r);
}

} // namespace

SampleAdjustments::SampleAdjustments(int element_, const ToneMapper* toneMapper_)
    : element(element_), toneMapper(toneMapper_),
      // The identity mapper gives back each colour as it is.
      maps(toneMapper_ != nullptr && dynamic_cast<const IdentityToneMapper*>(toneMapper_) == nullptr &&
           (element_ == 0 || element_ == 1))
{
    const RenderSettings& settings = GetRenderSettings();
    affectsBackground = settings.GetExposureAffectsBackground();
    saturation = settings.GetSaturation();
    contrast = settings.GetContrast();
    whiteBalance = settings.GetWhiteBalance();
}

void ApplySaturation(Colour& c, float saturation)
{
    // A grey has no saturation to scale, and while the scale is finite the round trip gives it
    // back bit for bit: it needs no conversion.
    if (IsGrey(c) && std::isfinite(saturation + 1.0f))
        return;
    const float alpha = c.a;
    HSV hsv = RGBToHSV(c);
    hsv.s = hsv.s * (saturation + 1.0f);
    StoreReturnedColour(c, HSVToRGB(hsv));
    c.a = alpha;
}

void ApplyContrast(Colour& c, float contrast)
{
    c.r = (c.r - 0.5f) * contrast + 0.5f;
    c.g = (c.g - 0.5f) * contrast + 0.5f;
    c.b = (c.b - 0.5f) * contrast + 0.5f;
}

void ScaledColourClamp(Colour& c, const Colour& whiteBalance)
{
    c.r *= whiteBalance.r;
    c.g *= whiteBalance.g;
    c.b *= whiteBalance.b;
    c = ClampColour(c, kZero, kUnit);
}

bool SameSums(const AdjustedColourSum& a, const AdjustedColourSum& b)
{
    return SameBits(a.sum, b.sum) && std::memcmp(&a.missing, &b.missing, sizeof(float)) == 0;
}

void AddSampleColours(const PixelSample& pixel, const SampleAdjustments& adjustments, PixelColourSums& sums)
{
    const std::size_t count = pixel.samples.size();
    for (std::size_t i = sums.count; i < count; ++i) {
        bool foreground = false;
        const Colour c = MappedColour(pixel, i, adjustments, foreground);
        const Colour clamped = ClampColour(c, kZero, kUnit);
        Colour adjusted = clamped;
        Adjust(adjusted, adjustments);
        AddAdjusted(adjusted, foreground, sums.clamped);
        // A colour the clamp leaves as it is gives both forms the same term.
        if (!SameBits(clamped, c)) {
            adjusted = c;
            Adjust(adjusted, adjustments);
        }
        AddAdjusted(adjusted, foreground, sums.unclamped);
    }
    sums.count = static_cast<std::uint32_t>(count);
}

Colour FinishAverage(const PixelSample& pixel, const SampleAdjustments& adjustments, AdjustedColourSum sums)
{
    if (pixel.samples.empty())
        return kZero;
    Colour& sum = sums.sum;
    if (sums.missing != 0.0f) {
        const Colour background = GetGlobalScene().GetBackground().GetColourAt(pixel.centre);
        sum.r += background.r * sums.missing;
        sum.g += background.g * sums.missing;
        sum.b += background.b * sums.missing;
    }
    const auto n = static_cast<float>(pixel.samples.size());
    const float inverse = 1.0f / n;
    sum.r *= inverse;
    sum.g *= inverse;
    sum.b *= inverse;
    sum.a /= n;
    ScaledColourClamp(sum, adjustments.whiteBalance);
    return sum;
}

Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped)
{
    const std::shared_ptr<const ToneMapper> toneMapper = GetPixelToneMapper();
    return AverageSampleColour(pixel, element, unclamped, toneMapper.get());
}

Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped, const ToneMapper* toneMapper)
{
    if (pixel.samples.empty())
        return kZero;
    const SampleAdjustments adjustments(element, toneMapper);
    AdjustedColourSum sums;
    for (std::size_t i = 0; i < pixel.samples.size(); ++i) {
        bool foreground = false;
        const Colour c = MappedColour(pixel, i, adjustments, foreground);
        Accumulate(c, foreground, unclamped, adjustments, sums);
    }
    return FinishAverage(pixel, adjustments, sums);
}

} // namespace Orvex
