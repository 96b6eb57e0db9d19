/*
 * Stores option messages in a shared record and works out what each change calls for, returning
 * invalidation bits, or 0 when nothing has to be redone. SetExposureControl and SetTraceOptions
 * also push values out of the record, into the image pipeline and the ray bias. The getters here
 * derive regions, bucket counts and display exposure from stored values. A default-constructed
 * handle has no record, so it needs CreateRenderSettings before its other methods can be used.
 */
#include "scene/RenderSettings.h"

#include "foundation/Blackbody.h"
#include "foundation/FirstUse.h"
#include "foundation/Logstream.h"
#include "foundation/RayBias.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/ImagePipeline.h"
#include "scene/MessageColour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace Orvex {

namespace {

// These kinds are numbered differently from the message's types: message type 1 selects kind 2,
// and any other type selects kind 1.
constexpr int BetterToneMapper = 2;
constexpr int SimpleToneMapper = 1;

// 1 / channel of the white point's black-body colour (clamped to [0, 1]). A channel that clamps
// to zero, which happens to blue below about 1950 K, cannot be balanced and keeps 1.
float BalanceOf(float channel)
{
    // Only the upper end is clamped here; the next line catches zero, negative and NaN channels.
    // For example, 0.5 gives 2, while 1.3 and 0 both give 1.
    const float clamped = channel >= 1.0f ? 1.0f : channel;
    return clamped > 0.0f ? 1.0f / clamped : 1.0f;
}

Colour WhiteBalanceFor(float kelvin)
{
    const Colour white = BlackbodyColour(kelvin, 1.0f);
    return {BalanceOf(white.r), BalanceOf(white.g), BalanceOf(white.b), 1.0f};
}

void LogNewExposure(ImagePipeline& pipeline)
{
    GetLogstream() << "New exposure: " << pipeline.GetUserExposure() + pipeline.GetAutomaticExposure() << std::endl;
}

// A count of buckets: the extent over the bucket extent in single precision, rounded up.
std::uint64_t BucketCount(std::uint64_t extent, std::uint64_t bucket)
{
    // A zero bucket size yields no buckets instead of a division by zero.
    if (bucket == 0)
        return 0;
    // With buckets of 128, an extent of 1920 gives exactly 15, and 1080 gives 8.4375, rounded up
    // to 9 with the last bucket only partly filled.
    return static_cast<std::uint64_t>(std::ceil(static_cast<float>(extent) / static_cast<float>(bucket)));
}

// A value from a peer within [low, high]; NaN is the fallback.
float Within(float value, float low, float high, float fallback)
{
    // Comparisons with NaN are false, so std::clamp alone would let it through. Infinities end up
    // at the nearer limit.
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

// Sample counts per pixel and contrast thresholds as the sampler can use them: counts within
// what a pixel's 16-bit count holds, thresholds finite and not negative.
Interface::TraceOptions WithinSamplingRange(Interface::TraceOptions options)
{
    constexpr float kMostSamples = 65535.0f;
    const Interface::TraceOptions defaults;
    options.minSamples = Within(options.minSamples, 0.0f, kMostSamples, defaults.minSamples);
    options.maxSamples = Within(options.maxSamples, 0.0f, kMostSamples, defaults.maxSamples);
    Interface::Colour& threshold = options.contrastThreshold;
    const Interface::Colour& fallback = defaults.contrastThreshold;
    // The largest finite float as upper limit turns an infinite threshold into a finite one.
    constexpr float kLargest = std::numeric_limits<float>::max();
    threshold = {Within(threshold.r, 0.0f, kLargest, fallback.r), Within(threshold.g, 0.0f, kLargest, fallback.g),
                 Within(threshold.b, 0.0f, kLargest, fallback.b), Within(threshold.a, 0.0f, kLargest, fallback.a)};
    return options;
}

} // namespace

RenderSettings RenderSettings::Copy(const RenderSettings& other)
{
    // Copies the record itself, so the other handle must have one. Plain copying of a handle
    // shares the record instead.
    return RenderSettings(std::make_shared<RenderSettingsInternals>(*other.internals_));
}

SceneChangeInvalidation RenderSettings::SetImageOptions(const Interface::ImageOptions& options)
{
    internals_->image = options;
    return SceneChangeInvalidation::SceneChanged;
}

SceneChangeInvalidation RenderSettings::SetElementOptions(const Interface::ElementOptions& options)
{
    internals_->elements = options;
    return SceneChangeInvalidation::SceneChanged;
}

SceneChangeInvalidation RenderSettings::SetExposureControl(const Interface::ExposureControl& exposure)
{
    // A copy, not a reference, because the record is overwritten below while the old values are
    // still needed for the comparison of the look.
    const Interface::ExposureControl before = internals_->exposure;
    // Automatic exposure counts as on only together with tone mapping, so enabling tone mapping
    // while the automatic flag is already set is a switch too.
    const bool switchesAutoOn = exposure.toneMappingEnabled && exposure.autoExposureEnabled != 0 &&
                                !(before.toneMappingEnabled && before.autoExposureEnabled != 0);
    const bool whitePointChanged = exposure.whitePointCCT != before.whitePointCCT;
    if (whitePointChanged)
        internals_->whiteBalance = WhiteBalanceFor(exposure.whitePointCCT);
    internals_->exposure = exposure;

    ImagePipeline& pipeline = GetImagePipeline();
    if (exposure.toneMappingEnabled) {
        const int kind = exposure.toneMapperType == 1 ? BetterToneMapper : SimpleToneMapper;
        if (pipeline.GetToneMapperKind() != kind)
            pipeline.SetToneMapperKind(kind);
        pipeline.SetUserExposure(exposure.exposure);
        LogNewExposure(pipeline);
        if (exposure.autoExposureEnabled == 0) {
            // Clears the automatic part, which would otherwise still be added to the user exposure
            // in the total logged next.
            if (pipeline.GetAutomaticExposure() != 0.0f)
                pipeline.SetAutomaticExposure(0.0f);
            LogNewExposure(pipeline);
        }
        const bool lookChanged = exposure.middleGrey != before.middleGrey ||
                                 exposure.saturation != before.saturation || exposure.contrast != before.contrast;
        // With tone mapping on, even a repeated message returns at least DisplayChanged.
        return switchesAutoOn || lookChanged ? SceneChangeInvalidation::ExposureChanged
                                             : SceneChangeInvalidation::DisplayChanged;
    }
    // Tone mapping is off from here on. An installed mapper gives way to the identity one; if
    // there is none, only a new white point affects the display.
    if (pipeline.GetToneMapperKind() != 0) {
        pipeline.InstallIdentityToneMapper();
        return SceneChangeInvalidation::DisplayChanged;
    }
    return whitePointChanged ? SceneChangeInvalidation::DisplayChanged : 0;
}

SceneChangeInvalidation RenderSettings::SetTraceOptions(const Interface::TraceOptions& message)
{
    const Interface::TraceOptions options = WithinSamplingRange(message);
    // Compared after limiting, so values that end up the same are no change: 70000 samples
    // following 65535 are both stored as 65535.
    const bool differs = !(options == internals_->trace);
    internals_->trace = options;
    // The bias is also kept outside the record, so it has to follow each update.
    SetRayBias(options.rayBias);
    return differs ? SceneChangeInvalidation::SceneChanged : 0;
}

SceneChangeInvalidation RenderSettings::SetGIOptions(const Interface::GIOptions& options)
{
    internals_->gi = options;
    return SceneChangeInvalidation::SceneChanged;
}

SceneChangeInvalidation RenderSettings::SetOcclusionOptions(const Interface::OcclusionOptions& options,
                                                            const OcclusionDependence& dependence)
{
    // This refers into the record, so the comparisons must come before the assignment below;
    // afterwards nothing would differ.
    const Interface::OcclusionOptions& current = internals_->occlusion;
    const bool samplesOrDistance = options.samples != current.samples || options.maxDistance != current.maxDistance;
    const bool factor = options.factor != current.factor;
    // A factor going from 0.5 to 0.8 matters only if a material depends on the factor. The options
    // are stored either way, so later comparisons start from the latest message.
    const bool matters = (samplesOrDistance && dependence.onSamplesOrDistance) || (factor && dependence.onFactor);
    internals_->occlusion = options;
    return matters ? SceneChangeInvalidation::SceneChanged : 0;
}

SceneChangeInvalidation RenderSettings::SetAmbientColour(const Colour& colour)
{
    internals_->ambientColour = colour;
    return SceneChangeInvalidation::LightingChanged;
}

SceneChangeInvalidation RenderSettings::SetSectionPlanesEnabled(bool enabled)
{
    if (internals_->sectionPlanesEnabled == enabled)
        return 0;
    internals_->sectionPlanesEnabled = enabled;
    return SceneChangeInvalidation::SceneChanged;
}

float RenderSettings::GetDisplayExposure() const
{
    // ApplyColourOptions swaps the correction under this lock, so the pointer stays valid until
    // its gamma has been read.
    const std::lock_guard lock(GetFramebufferLock());
    const ColourCorrection::ColourCorrectionManager* const correction = GetGlobalColourCorrection();
    // Without a correction the gamma is 1 and middle grey comes back unchanged; 0.18 with a gamma
    // of 2.2 gives about 0.023.
    return std::pow(internals_->exposure.middleGrey, correction != nullptr ? correction->GetGamma() : 1.0f);
}

Colour RenderSettings::GetContrastThreshold() const
{
    return ToColour(internals_->trace.contrastThreshold);
}

void RenderSettings::SetRenderRegion(const Pixel::Region& region)
{
    // Cut to the image size at the time of the call; SetImageOptions does not cut the stored
    // region again.
    internals_->renderRegion = Pixel::Region::Intersect(region, Pixel::Region(0, 0, GetWidth(), GetHeight()));
}

std::optional<Pixel::Region> RenderSettings::GetPaddedRenderRegion() const
{
    if (!internals_->renderRegion)
        return std::nullopt;
    const Pixel::Region& r = *internals_->renderRegion;
    const std::uint64_t n = internals_->overlap;
    // Stops at 0, where the unsigned subtraction would wrap. With an overlap of 2, an edge at 10
    // moves to 8 and one at 1 moves to 0.
    const auto lower = [n](std::uint64_t v) { return v > n ? v - n : 0; };
    // Testing the distance left avoids overflow in v + n, but needs v to be at most the limit.
    // With an overlap of 2 and a limit of 100, 50 becomes 52 and 99 becomes 100.
    const auto raise = [n](std::uint64_t v, std::uint64_t limit) { return limit - v > n ? v + n : limit; };
    const std::uint64_t width = GetWidth();
    const std::uint64_t height = GetHeight();
    // The image may have shrunk since the region was stored, so the upper edges are first brought
    // inside it; otherwise limit - v in raise would wrap.
    return Pixel::Region(lower(r.minX), lower(r.minY), raise(std::min(r.maxX, width), width),
                         raise(std::min(r.maxY, height), height));
}

BucketGrid RenderSettings::GetBucketGrid() const
{
    BucketGrid grid;
    grid.region = internals_->requestedRegion.value_or(Pixel::Region(0, 0, GetWidth(), GetHeight()));
    const std::uint64_t regionWidth = grid.region.maxX - grid.region.minX;
    const std::uint64_t regionHeight = grid.region.maxY - grid.region.minY;
    // Without tiled update the bucket takes the size of the region, so each count is 1, or 0 along
    // an empty side.
    grid.bucketWidth = GetTiledUpdate() ? internals_->bucketWidth : regionWidth;
    grid.bucketHeight = GetTiledUpdate() ? internals_->bucketHeight : regionHeight;
    grid.countX = BucketCount(regionWidth, grid.bucketWidth);
    grid.countY = BucketCount(regionHeight, grid.bucketHeight);
    return grid;
}

void CreateRenderSettings(RenderSettings& settings)
{
    // Points this handle at a new record; copies made from it earlier keep the old one.
    settings = RenderSettings(std::make_shared<RenderSettings::RenderSettingsInternals>());
}

namespace {

RenderSettings& MakeGlobalRenderSettings()
{
    // The static's initializer runs once, so later calls return the same handle and record.
    static RenderSettings settings = [] {
        RenderSettings created;
        CreateRenderSettings(created);
        return created;
    }();
    return settings;
}

} // namespace

RenderSettings& GetRenderSettings()
{
    return OnFirstUse<RenderSettings, MakeGlobalRenderSettings>();
}

} // namespace Orvex
