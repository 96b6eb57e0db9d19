/*
 * Keeps one process-wide allocator pointer, borrowed and not owned, so it must be registered
 * before photons are made.
 */
#include "lights/PhotonSampleAllocator.h"

#include <atomic>
#include <stdexcept>

namespace Orvex {

namespace {

// Atomic for access from several threads; this covers the pointer, not the allocator's lifetime.
std::atomic<SampleAllocator*> photonAllocator{nullptr};

} // namespace

void SetPhotonSampleAllocator(SampleAllocator* allocator)
{
    photonAllocator.store(allocator);
}

SampleAllocator& GetPhotonSampleAllocator()
{
    SampleAllocator* const allocator = photonAllocator.load();
    if (allocator == nullptr)
        throw std::logic_error("Photons need the GI buffer's sample allocator");
    return *allocator;
}

} // namespace Orvex
