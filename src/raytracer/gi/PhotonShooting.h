#pragma once
// Photon shooting: the photon budget shared out among the photon-emitting lights, each photon
// traced through the scene, and the virtual lights that photon bounces leave behind.
// Everything here runs on the render thread while the GI buffer is generated.
#include "materials/KivPhotonSample.h"

#include <cstdint>
#include <vector>

namespace Orvex {

class Light;
class Sample;
class SampleAllocator;
class TraceContext;
class VirtualLightRecord;

struct PhotonLightList {
    // Per emitting light, one slot per photon: the first hit's photon sample, null for a miss.
    std::vector<std::vector<Sample*>> photonSlots;
    // The lights that emit photons, in light-list order.
    std::vector<Light*> emittingLights;
};

PhotonLightList CollectPhotonLights(const std::vector<Light*>& lights);
// Releases every first-hit sample to the allocator they came from and empties the list.
void FreePhotonLightList(PhotonLightList& list, SampleAllocator& allocator);

// Shares budget / (emitting lights) photons to each light and traces them, with samples from
// allocator; records receive the deposits and sources every light photon sample the lights
// made (the caller owns them). True when any light was given a photon.
bool ShootPhotons(PhotonLightList& list, std::vector<VirtualLightRecord*>& records, std::uint32_t budget,
                  SampleAllocator& allocator, std::vector<Sample*>& sources);

// A photon's trace context: no receiver, deposits into records, samples from allocator only.
TraceContext MakePhotonTraceContext(std::vector<VirtualLightRecord*>& records, SampleAllocator& allocator);

// Leaves a virtual light for a photon bounce: the normal turned against the photon and made
// unit in double precision, the point lifted off the surface by 0.01 along it. A degenerate
// normal, a photon without a source or a context without a record list leaves nothing.
class PhotonDeposits final : public VirtualLightDeposits {
public:
    void Deposit(const Point& position, const Normal& normal, const Colour& power, TraceContext& context) override;
};

// The process-wide deposits that photon bounces report to.
PhotonDeposits& GetPhotonDeposits();

} // namespace Orvex
