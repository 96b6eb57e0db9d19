#include "lights/ShadowRayQueue.h"

#include "foundation/RayPacket4.h"
#include "foundation/TraceContext.h"

#include <cmath>

namespace Orvex {

namespace {

// Four queued rays as one packet, emptied before the trace so that a trace that throws
// leaves usable slots behind.
template <class Slots>
void TraceFour(TraceContext& context, Slots& slots, bool mixedDirections)
{
    auto& [a, b, c, d] = slots;
    RayPacket4 packet(&*a, &*b, &*c, &*d, mixedDirections);
    context.TracePacket(packet);
    for (auto& slot : slots)
        slot.reset();
}

} // namespace

ShadowRayQueue::~ShadowRayQueue()
{
    if (total_ == 0)
        return;
    for (int octant = 0; octant < 8; ++octant)
        for (std::uint8_t i = 0; i < counts_[octant]; ++i)
            buckets_[octant][i].reset();
}

bool ShadowRayQueue::Add(const ShadowRay& ray)
{
    const int octant = DirectionOctant(ray.direction);
    Bucket& bucket = buckets_[octant];
    std::uint8_t& count = counts_[octant];
    bucket[count].emplace(ray);
    ++total_;
    if (++count < 4)
        return false;
    count = 0;
    total_ = static_cast<std::uint8_t>(total_ - 4);
    // One sign pattern per axis: the packet traversal may order the four rays together.
    TraceFour(context_, bucket, false);
    return true;
}

void ShadowRayQueue::Flush()
{
    if (total_ == 0)
        return;
    for (int octant = 0; octant < 8; ++octant) {
        const std::uint8_t count = counts_[octant];
        counts_[octant] = 0;
        for (std::uint8_t i = 0; i < count; ++i) {
            UninitialisedSlot<ShadowRay>& slot = buckets_[octant][i];
            context_.Trace(*slot);
            slot.reset();
        }
    }
    total_ = 0;
}

ShadowRayQueue::FlushOnExit::~FlushOnExit()
{
    if (std::uncaught_exceptions() <= exceptions_)
        return;
    // Already unwinding: a second exception from the flush could only end the process.
    try {
        queue_.Flush();
    } catch (...) {
    }
}

OcclusionRayQueue::~OcclusionRayQueue()
{
    for (std::uint8_t i = 0; i < count_; ++i)
        rays_[i].reset();
}

bool OcclusionRayQueue::Add(const OcclusionRay& ray)
{
    rays_[count_].emplace(ray);
    if (++count_ < 4)
        return false;
    count_ = 0;
    // Occlusion directions spread over the hemisphere: each ray keeps its own order.
    TraceFour(context_, rays_, true);
    return true;
}

void OcclusionRayQueue::TraceAll()
{
    const std::uint8_t count = count_;
    count_ = 0;
    for (std::uint8_t i = 0; i < count; ++i) {
        context_.Trace(*rays_[i]);
        rays_[i].reset();
    }
}

} // namespace Orvex
