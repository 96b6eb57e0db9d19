#pragma once
// The photon bounce of the layered material: a photon is absorbed, scattered diffusely or passed
// on through the surface with the material's albedo and transmitted colour, and leaves a virtual
// light where it is absorbed or scattered.
#include "materials/CutoutSamples.h"
#include "materials/KivSamples.h"

namespace Orvex {

// Where photon bounces leave their virtual lights: the GI buffer while it shoots photons.
class VirtualLightDeposits {
public:
    // normal faces the side the photon came from.
    virtual void Deposit(const Point& position, const Normal& normal, const Colour& power, TraceContext& context) = 0;

protected:
    ~VirtualLightDeposits() = default;
};

// Null removes it; photons then leave nothing.
void SetVirtualLightDeposits(VirtualLightDeposits* deposits);

class KivPhotonSample final : public MaterialPhotonSample, public KivSampleBase {
public:
    // Carries on the power of the newest photon sample on the context's stack, else white.
    KivPhotonSample(const TraceContext& context, const KIVShaderMaterial& material);

    void Spawn(TraceContext& context) override;
    void ReleaseTo(SampleAllocator& allocator) override;
    // The photon's own colour times the power it carries here.
    Colour GetColour(const SampleContext& context) const override;

    MaterialSample& GetMaterialSample() override { return *this; }
    const MaterialSample& GetMaterialSample() const override { return *this; }
    // Over the photon's way from its last hit.
    Colour GetAbsorption(const SampleContext& context) const override;

    // Records a virtual light here when the bounce asked for one.
    void DepositVirtualLight(TraceContext& context) const;

private:
    Colour incoming_;
    float travelled_;
};

} // namespace Orvex
