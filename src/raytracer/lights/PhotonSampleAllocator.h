#pragma once
// Where lights take their photon samples from: the GI buffer's shared allocator, registered
// by the buffer while it exists and before it shoots photons.
namespace Orvex {

class SampleAllocator;

// Null removes it.
void SetPhotonSampleAllocator(SampleAllocator* allocator);
// std::logic_error when none is registered.
SampleAllocator& GetPhotonSampleAllocator();

} // namespace Orvex
