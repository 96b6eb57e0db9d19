#pragma once
// The samples of a point or spot light with an emitter shape at one shading point: one block
// from the light holds them all, their points come from the Sobol point table from a random
// start, and their shadow rays go four at a time through a batch.
#include "lights/LightSample.h"

#include <cstdint>

namespace Orvex {

class AreaLight;

class AreaLightSampleContainer final : public ContainerLightSample {
public:
    // toCentre runs from the local shading point to the light's origin.
    AreaLightSampleContainer(std::uint16_t requested, const AreaLight& light, const Vector3& toCentre);

    // Gives the sample block back before its own.
    void ReleaseTo(SampleAllocator& allocator) override;
    // The shadow samples of the sub-samples.
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override;
    void* GetBlock() override { return this; }
    // The mean colour of the sub-samples, alpha 1; (0, 0, 0, 1) without any.
    Colour GetColour(const SampleContext& context) const override;

    // The container itself delivers nothing: its sub-samples do.
    Vector3 GetDirection(const SampleContext&) const override { return {}; }
    LightIllumination GetIllumination(const SampleContext&) const override { return {}; }

    bool Generate(TraceContext& context, const ILitSample& lit) override;
    bool VisitSamples(const SampleVisitor& visitor, const SampleContext& context) const override;

    std::uint16_t GetStartIndex() const { return start_; }

private:
    bool VisitShadowSamples(const SampleVisitor& visitor, const SampleContext& parent, bool withPosition);

    const AreaLight& light_;
    void* memory_ = nullptr;
    std::uint16_t start_;
    Vector3 toCentre_;
};

} // namespace Orvex
