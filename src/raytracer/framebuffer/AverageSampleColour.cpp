#include "framebuffer/AverageSampleColour.h"

#include "foundation/ColourSpaces.h"
#include "framebuffer/FrameBufferSample.h"
#include "framebuffer/PixelSample.h"
#include "framebuffer/PixelToneMapping.h"
#include "scene/RenderSettings.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

namespace {

const Colour kUnit(1.0f, 1.0f, 1.0f, 1.0f);
const Colour kZero(0.0f, 0.0f, 0.0f, 0.0f);

} // namespace

void ApplySaturation(Colour& c, float saturation)
{
    const float alpha = c.a;
    HSV hsv = RGBToHSV(c);
    hsv.s = hsv.s * (saturation + 1.0f);
    c = HSVToRGB(hsv);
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

Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped)
{
    const std::shared_ptr<const ToneMapper> toneMapper = GetPixelToneMapper();
    return AverageSampleColour(pixel, element, unclamped, toneMapper.get());
}

Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped, const ToneMapper* toneMapper)
{
    if (pixel.samples.empty())
        return kZero;
    const RenderSettings& settings = GetRenderSettings();
    const bool tone = toneMapper != nullptr && (element == 0 || element == 1);
    const bool affectsBackground = settings.GetExposureAffectsBackground();
    const float saturation = settings.GetSaturation();
    const float contrast = settings.GetContrast();

    float missing = 0.0f;
    Colour sum = kZero;
    for (const FrameBufferSample* const sample : pixel.samples) {
        Colour c = sample->GetColour(element);
        const bool foreground = !sample->LeftTheScene();
        if (tone && (affectsBackground || foreground))
            c = toneMapper->Map(c);
        if (!unclamped)
            c = ClampColour(c, kZero, kUnit);
        ApplySaturation(c, saturation);
        ApplyContrast(c, contrast);
        if (c.a < 1.0f && foreground)
            missing += 1.0f - c.a;
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
        sum.a += c.a;
    }
    if (missing != 0.0f) {
        const Colour background = GetGlobalScene().GetBackground().GetColourAt(pixel.centre);
        sum.r += background.r * missing;
        sum.g += background.g * missing;
        sum.b += background.b * missing;
    }
    const auto n = static_cast<float>(pixel.samples.size());
    const float inverse = 1.0f / n;
    sum.r *= inverse;
    sum.g *= inverse;
    sum.b *= inverse;
    sum.a /= n;
    ScaledColourClamp(sum, settings.GetWhiteBalance());
    return sum;
}

} // namespace Orvex
