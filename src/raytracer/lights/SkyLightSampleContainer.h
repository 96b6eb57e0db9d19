#pragma once
// The sky's samples at one shading point. Each entry is a sample record of its own, kept in
// blocks of the shading point's allocator for the container's life, so that a queued shadow
// ray's owner, a portal's cancel and the blocked mark always write into live samples.
#include "lights/IndexedSampleContainer.h"
#include "lights/SampleRecordBlocks.h"

#include <cstdint>

namespace Orvex {

class SkyLight;
class SkyLightSampleContainer;

class SkyLightSample final : public LightSample {
public:
    SkyLightSample(const SkyLight& light, const SkyLightSampleContainer& container, std::uint32_t packedDirection,
                   float pdf, const Colour& colour);

    Colour GetColour(const SampleContext& context) const override { return GetIllumination(context).shadowed; }
    Vector3 GetDirection(const SampleContext&) const override { return direction_; }
    LightIllumination GetIllumination(const SampleContext& context) const override;

    const Vector3& GetUnpackedDirection() const { return direction_; }
    std::uint32_t GetPackedDirection() const { return packed_; }
    float GetPdf() const { return pdf_; }
    void SetPdf(float pdf) { pdf_ = pdf; }
    const Colour& GetRadiance() const { return colour_; }

private:
    Colour colour_;
    Vector3 direction_;
    std::uint32_t packed_;
    float pdf_;
};

class SkyLightSampleContainer final : public IndexedSampleContainer<SkyLightSampleContainer> {
public:
    // Draws and mixes the n directions for a shading point with the given local normal;
    // the records come from allocator.
    SkyLightSampleContainer(std::uint16_t n, const Normal& normal, const SkyLight& light, TraceContext& context,
                            bool useVisibilitySampling);

    // The entries' blocks go back before the container's own.
    void ReleaseTo(SampleAllocator& allocator) override;

    bool Generate(TraceContext& context, const ILitSample& lit) override;

    SkyLightSample& Entry(std::uint32_t i) const;
    std::uint32_t GetVisibilityCount() const { return visibilityCount_; }
    std::uint32_t GetMapCount() const { return mapCount_; }

private:
    const SkyLight& light_;
    SampleRecordBlocks<SkyLightSample> entries_;
    std::uint32_t visibilityCount_ = 0;
    std::uint32_t mapCount_ = 0;
};

}  // namespace Orvex
