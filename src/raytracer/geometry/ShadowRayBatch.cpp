/*
 * Queues ray copies in four slots, count_ being the next free one; Add traces and empties a full
 * group, Flush the zero to three left over.
 */
#include "geometry/ShadowRayBatch.h"

#include "foundation/RayPacket4.h"
#include "foundation/TraceContext.h"

namespace Orvex {

ShadowRayBatch::ShadowRayBatch(TraceContext& context) : context_(context) {}

bool ShadowRayBatch::Add(const ShadowRay& ray)
{
    rays_[count_].emplace(ray);
    if (++count_ < 4)
        return false;
    // Emptied first, so that a trace that throws leaves a usable batch.
    count_ = 0;
    RayPacket4 packet(&*rays_[0], &*rays_[1], &*rays_[2], &*rays_[3], true);
    context_.TracePacket(packet);
    // Only after the trace, as the packet was built from these slots' addresses.
    for (auto& queued : rays_)
        queued.reset();
    return true;
}

void ShadowRayBatch::Flush()
{
    const std::uint8_t queued = count_;
    count_ = 0;
    for (std::uint8_t i = 0; i < queued; ++i) {
        context_.Trace(*rays_[i]);
        rays_[i].reset();
    }
}

} // namespace Orvex
