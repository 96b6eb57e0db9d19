#pragma once
// The sky light's visibility sampling served by the probing visibility sampler: directions
// towards the part of the sky the shading point sees, with their density per steradian.
#include "gi/VisibilitySampler.h"
#include "lights/SkyVisibilitySampling.h"

namespace Orvex {

class ProbedSkyVisibility final : public SkyVisibilitySampler {
public:
    ProbedSkyVisibility(TraceContext& context, const Point& point, const Normal& normal, const RayHit& surface);

    void GenerateSamples(std::uint32_t n, SampleReceiver& receiver) override;
    // The density with which draws give the direction: its cell's share over the cell's solid angle.
    float Pdf(const Vector3& direction) const override;

private:
    VisibilitySampler sampler_;
    float total_ = 0.0f;
};

// For the hit of the context's current ray; std::logic_error without one.
std::unique_ptr<SkyVisibilitySampler> MakeProbedSkyVisibility(TraceContext& context, const Normal& normal);

} // namespace Orvex
