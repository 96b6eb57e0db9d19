#pragma once
// Where the sky light gets directions towards the part of the sky a shading point sees.
// Global illumination installs the maker; without one the sky light does not sample by
// visibility.
#include "foundation/Vector.h"

#include <cstdint>
#include <memory>

namespace Orvex {

class TraceContext;

class SkyVisibilitySampler {
public:
    class SampleReceiver {
    public:
        virtual void Receive(const Vector3& direction, float pdf) = 0;

    protected:
        ~SampleReceiver() = default;
    };

    virtual ~SkyVisibilitySampler() = default;
    virtual void GenerateSamples(std::uint32_t n, SampleReceiver& receiver) = 0;
    // Per steradian, of the sampler's angular table.
    virtual float Pdf(const Vector3& direction) const = 0;
};

// For the shading point of the context's current ray, with the receiver's normal.
using SkyVisibilitySamplerMaker = std::unique_ptr<SkyVisibilitySampler> (*)(TraceContext& context,
                                                                            const Normal& normal);

// Null removes it. Set on the render thread while no worker traces.
void InstallSkyVisibilitySamplerMaker(SkyVisibilitySamplerMaker maker);
SkyVisibilitySamplerMaker GetSkyVisibilitySamplerMaker();

}  // namespace Orvex
