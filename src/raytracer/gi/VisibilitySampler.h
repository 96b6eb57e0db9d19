#pragma once
// Draws sky directions at one shading point in proportion to how much of the sky is visible
// there: the point's visibility is probed with 1024 rays, projected onto spherical
// harmonics and integrated over 256 sky cells; draws pick cells by their visible solid
// angle and directions uniformly inside them.
#include "foundation/Ray.h"
#include "gi/SphericalHarmonicIntegral.h"

#include <cstdint>
#include <memory>

namespace Orvex {

class TraceContext;

class VisibilitySampler {
public:
    struct Sample {
        float x, y, z; // unit direction
        float density; // per steradian
    };

    class SampleReceiver {
    public:
        virtual void Receive(const Sample& sample) = 0;

    protected:
        ~SampleReceiver() = default;
    };

    // Probes from point over the side the normal faces; probe rays skip the surface hit.
    VisibilitySampler(TraceContext& context, const Point& point, const Normal& normal, const RayHit& surface);
    // Calls the receiver exactly n times on the calling thread.
    void GenerateSamples(std::uint64_t n, SampleReceiver& receiver) const;

    const SphericalHarmonicIntegral::Intervals& GetIntervals() const { return *intervals_; }

private:
    std::shared_ptr<const SphericalHarmonicIntegral::Intervals> intervals_;
};

} // namespace Orvex
