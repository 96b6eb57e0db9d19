#pragma once
// Samples that materials share: the cut-out (the surface is absent and the ray goes on), its
// shadow-ray form, the base of the samples a shadow ray leaves on a surface that lets some
// light through, and the base of the samples photons leave at material hits.
#include "materials/Material.h"
#include "materials/MaterialSample.h"

namespace Orvex {

class LightPhotonSample;

class CutoutSample : public MaterialSample {
public:
    explicit CutoutSample(const TraceContext& context) : MaterialSample(context) {}

    // Continues the ray beyond the hit, once.
    void Spawn(TraceContext& context) override;
    void ReleaseTo(SampleAllocator& allocator) override;
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override;
    void* GetBlock() override { return this; }
    // The continuation's colour; transparent black when the ray found nothing.
    Colour GetElementColour(const SampleContext& context, int element) const override;
    // A ray that found nothing behind sees what lies beyond the scene.
    bool IsBackground() const override;

    const Sample* GetContinuation() const { return continuation_; }

protected:
    Sample* continuation_ = nullptr;
};

class CutoutShadowSample final : public CutoutSample {
public:
    using CutoutSample::CutoutSample;

    // Full transmission when nothing follows.
    Colour GetElementColour(const SampleContext& context, int element) const override;
};

// The shadow ray beyond a surface, built from the ray that hit it: same origin, direction,
// range and light data, starting at the hit and skipping the hit surface.
ShadowRay ContinuationOf(const ShadowRay& ray);

class ShadowMaterial::Sample : public virtual MaterialSample {
public:
    void ReleaseTo(SampleAllocator& allocator) override;
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool IsBackground() const override { return false; }

    // Traces the rest of the current shadow ray into the sample behind, unless the ray is as
    // deep as 16 × the trace depth − 1 allows.
    void ContinueShadowRay(TraceContext& context);
    const Orvex::Sample* GetSampleBehind() const { return behind_; }

protected:
    explicit Sample(const TraceContext& context) : MaterialSample(context) { Set(ShadowSample); }

    Orvex::Sample* behind_ = nullptr;
};

// What a photon leaves at a material hit: its power before and after the bounce.
class MaterialPhotonSample : public MaterialSample {
public:
    // From the context's current ray, a photon ray.
    explicit MaterialPhotonSample(const TraceContext& context);

    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return true; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return true; }
    void* GetBlock() override { return this; }

    // power = previous (white when none) × colour / continuation probability.
    void UpdatePower(const Colour* previous);

    float continuationProbability;
    LightPhotonSample* photon;
    Colour power{1.0f, 1.0f, 1.0f, 1.0f};
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool deposit = false;
    Orvex::Sample* next = nullptr;
};

} // namespace Orvex
