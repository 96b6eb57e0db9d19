#pragma once
// The process-wide record of how to render: image size, tracing budget, exposure and tone
// mapping, global illumination, ambient occlusion, region and bucket layout, ambient colour and
// section planes. Option messages are kept whole, so that a repeated message is compared field
// by field with the copy in force; each setter returns the bits its change calls for.
//
// No lock guards the record: the command line writes it before the render thread starts, the
// message handlers while no tracing pass runs, and the workers only read it.
#include "foundation/Colour.h"
#include "foundation/Pixel.h"
#include "foundation/SceneChangeInvalidation.h"
#include "interface/commands/OptionMessages.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Orvex {

// Buckets that tile a region: their counts per axis and their size.
struct BucketGrid {
    std::uint64_t countX = 0;
    std::uint64_t countY = 0;
    std::uint64_t bucketWidth = 0;
    std::uint64_t bucketHeight = 0;
    Pixel::Region region;
};

// What the scene's materials depend on: the occlusion sample count and distance, and the
// occlusion factor.
struct OcclusionDependence {
    bool onSamplesOrDistance = false;
    bool onFactor = false;
};

class RenderSettings {
public:
    struct RenderSettingsInternals {
        Interface::ImageOptions image;
        Interface::ElementOptions elements;
        Interface::ExposureControl exposure;
        Interface::TraceOptions trace;
        Interface::GIOptions gi;
        Interface::OcclusionOptions occlusion;
        std::optional<Pixel::Region> renderRegion;
        std::optional<Pixel::Region> requestedRegion;
        std::uint64_t bucketWidth = 128;
        std::uint64_t bucketHeight = 128;
        std::uint64_t overlap = 2;
        std::optional<bool> alwaysRetraceOverride;
        Colour ambientColour{0.0f, 0.0f, 0.0f, 1.0f};
        bool sectionPlanesEnabled = true;
        // Derived from the white point.
        Colour whiteBalance{1.0f, 1.0f, 1.0f, 1.0f};
    };

    // A handle without a record.
    RenderSettings() = default;
    explicit RenderSettings(std::shared_ptr<RenderSettingsInternals> internals) : internals_(std::move(internals)) {}

    // A new handle on an independent copy of the other's record.
    static RenderSettings Copy(const RenderSettings& other);

    // Option messages.
    SceneChangeInvalidation SetImageOptions(const Interface::ImageOptions& options);
    SceneChangeInvalidation SetElementOptions(const Interface::ElementOptions& options);
    SceneChangeInvalidation SetExposureControl(const Interface::ExposureControl& exposure);
    // Sample counts and contrast thresholds are kept within what the sampler can use: a NaN
    // takes the message's default, anything else the nearest value in range.
    SceneChangeInvalidation SetTraceOptions(const Interface::TraceOptions& options);
    SceneChangeInvalidation SetGIOptions(const Interface::GIOptions& options);
    // Restarts only when a changed value is one that the scene's materials depend on.
    SceneChangeInvalidation SetOcclusionOptions(const Interface::OcclusionOptions& options,
                                                const OcclusionDependence& dependence);
    SceneChangeInvalidation SetAmbientColour(const Colour& colour);
    SceneChangeInvalidation SetSectionPlanesEnabled(bool enabled);

    // Command-line values.
    void SetRequestedRegion(const std::optional<Pixel::Region>& region) { internals_->requestedRegion = region; }
    void SetBucketSize(std::uint64_t width, std::uint64_t height)
    {
        internals_->bucketWidth = width;
        internals_->bucketHeight = height;
    }
    void SetOverlap(std::uint64_t overlap) { internals_->overlap = overlap; }
    void SetAlwaysRetraceOverride(const std::optional<bool>& retrace) { internals_->alwaysRetraceOverride = retrace; }

    // Image and elements.
    std::uint16_t GetWidth() const { return internals_->image.width; }
    std::uint16_t GetHeight() const { return internals_->image.height; }
    const std::wstring& GetOutputPath() const { return internals_->image.outputPath; }
    std::uint64_t GetElementValue() const { return internals_->elements.elements; }
    bool HasElementValue() const { return internals_->elements.elements != 0; }

    // Exposure and tone mapping.
    bool GetToneMappingEnabled() const { return internals_->exposure.toneMappingEnabled; }
    float GetExposure() const { return internals_->exposure.exposure; }
    bool GetExposureAffectsBackground() const { return internals_->exposure.affectsBackground != 0; }
    bool GetAutoExposureEnabled() const { return internals_->exposure.autoExposureEnabled != 0; }
    float GetWhitePoint() const { return internals_->exposure.whitePointCCT; }
    std::int32_t GetToneMapperType() const { return internals_->exposure.toneMapperType; }
    float GetMiddleGrey() const { return internals_->exposure.middleGrey; }
    float GetSaturation() const { return internals_->exposure.saturation; }
    float GetContrast() const { return internals_->exposure.contrast; }
    // Multipliers that make the white point's black-body colour white.
    const Colour& GetWhiteBalance() const { return internals_->whiteBalance; }
    // Middle grey raised to the gamma of the global colour correction; takes the framebuffer lock.
    float GetDisplayExposure() const;

    // Tracing.
    std::int32_t GetRayDepth() const { return internals_->trace.rayDepth; }
    // The photon path budget (its low 8 bits are used); wraps instead of overflowing.
    std::int32_t GetRayDepthTimes16() const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(internals_->trace.rayDepth) * 16u);
    }
    float GetRayBias() const { return internals_->trace.rayBias; }
    float GetMinSamples() const { return internals_->trace.minSamples; }
    float GetMaxSamples() const { return internals_->trace.maxSamples; }
    Colour GetContrastThreshold() const;
    float GetGlossySamplesMultiplier() const { return internals_->trace.glossySamplesMultiplier; }
    bool GetAutoUpdate() const { return internals_->trace.autoUpdate; }
    bool GetTiledUpdate() const { return internals_->trace.tiled; }
    std::int32_t GetSampleMemoryMode() const { return internals_->trace.sampleMemoryMode; }
    bool IsSampleMemoryAutomatic() const { return internals_->trace.sampleMemoryMode == 0; }
    bool IsSampleMemoryUnlimited() const { return internals_->trace.sampleMemoryMode == 1; }
    bool IsSampleMemoryFixed() const { return internals_->trace.sampleMemoryMode == 2; }
    std::int32_t GetSampleMemoryMegabytes() const { return internals_->trace.meltAllocation; }
    bool GetFacingDecidesInside() const { return internals_->trace.facingDecidesInside; }
    // The command-line override when given, else the trace options' flag.
    bool GetAlwaysRetrace() const
    {
        return internals_->alwaysRetraceOverride.value_or(internals_->trace.alwaysRetrace);
    }

    // Global illumination.
    bool GetGIEnabled() const { return internals_->gi.gIEnabled; }
    bool GetGIFlag() const { return internals_->gi.finalGatherOff; }
    std::int32_t GetPhotonCount() const { return internals_->gi.numPhotons; }
    std::int32_t GetPhotonPathCount() const { return internals_->gi.numPhotonPaths; }
    std::int32_t GetGISubsampling() const { return internals_->gi.giSubsampling; }
    const std::optional<float>& GetGIClamp() const { return internals_->gi.giClamping; }

    // Ambient occlusion.
    std::uint16_t GetOcclusionSamples() const { return internals_->occlusion.samples; }
    float GetOcclusionDistance() const { return internals_->occlusion.maxDistance; }
    float GetOcclusionFactor() const { return internals_->occlusion.factor; }

    // Regions and buckets.
    const std::optional<Pixel::Region>& GetRequestedRegion() const { return internals_->requestedRegion; }
    const std::optional<Pixel::Region>& GetRenderRegion() const { return internals_->renderRegion; }
    // Stores the region cut to the image.
    void SetRenderRegion(const Pixel::Region& region);
    // The render region grown by the overlap on every side, within the image; none without one.
    std::optional<Pixel::Region> GetPaddedRenderRegion() const;
    // The requested region (else the whole image) in buckets of the bucket size, or as one
    // bucket without tiled update.
    BucketGrid GetBucketGrid() const;
    std::uint64_t GetOverlap() const { return internals_->overlap; }
    std::uint64_t GetBucketWidth() const { return internals_->bucketWidth; }
    std::uint64_t GetBucketHeight() const { return internals_->bucketHeight; }

    const Colour& GetAmbientColour() const { return internals_->ambientColour; }
    bool GetSectionPlanesEnabled() const { return internals_->sectionPlanesEnabled; }

private:
    std::shared_ptr<RenderSettingsInternals> internals_;
};

// Gives the handle a record with the defaults.
void CreateRenderSettings(RenderSettings& settings);
// The process-wide handle, created on first use. The start-up order makes the first call before
// any other thread exists.
RenderSettings& GetRenderSettings();

} // namespace Orvex
