#pragma once
// The samples of a point or spot light with an emitter shape at one shading point: one block
// from the light holds them all, their points come from the Sobol point table from a random
// start, and their shadow rays go four at a time through a batch.
#include "lights/IndexedSampleContainer.h"

#include <cstdint>

namespace Orvex {

class AreaLight;

class AreaLightSampleContainer final : public IndexedSampleContainer<AreaLightSampleContainer> {
public:
    // toCentre runs from the local shading point to the light's origin.
    AreaLightSampleContainer(std::uint16_t requested, const AreaLight& light, const Vector3& toCentre);

    // Gives the sample block back before its own.
    void ReleaseTo(SampleAllocator& allocator) override;
    // The mean colour of the sub-samples, alpha 1; (0, 0, 0, 1) without any.
    Colour GetColour(const SampleContext& context) const override;

    bool Generate(TraceContext& context, const ILitSample& lit) override;

    std::uint16_t GetStartIndex() const { return start_; }

    // Sub-sample i, in the light's block.
    Light::SampleBase& Entry(std::uint32_t i) const;

private:
    const AreaLight& light_;
    void* memory_ = nullptr;
    std::uint16_t start_;
    Vector3 toCentre_;
};

} // namespace Orvex
