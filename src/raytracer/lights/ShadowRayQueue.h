#pragma once
// The shadow rays of one light loop, sorted by direction octant: a bucket that fills up is
// traced at once as a four-ray packet whose direction signs agree, and the rest are traced
// one by one when the loop ends. All storage is inside the queue, which lives on the stack
// of its receiver.
#include "foundation/DirectionOctant.h"
#include "foundation/Ray.h"
#include "foundation/UninitialisedSlot.h"

#include <array>
#include <cstdint>
#include <exception>

namespace Orvex {

class TraceContext;

class ShadowRayQueue {
public:
    explicit ShadowRayQueue(TraceContext& context) : context_(context) {}
    // Rays still queued are dropped untraced.
    ~ShadowRayQueue();
    ShadowRayQueue(const ShadowRayQueue&) = delete;
    ShadowRayQueue& operator=(const ShadowRayQueue&) = delete;

    // Queues a copy of the ray (with its owner and result slot); true when it filled its
    // bucket, which was then traced as a packet.
    bool Add(const ShadowRay& ray);
    // Traces every waiting ray as TraceContext::Trace does, bucket by bucket in insertion
    // order, and empties the queue.
    void Flush();

    std::uint8_t GetCount() const { return total_; }

    // Flushes the queue when the light loop leaves by an exception, so that no queued ray
    // is left unfinished.
    class FlushOnExit {
    public:
        explicit FlushOnExit(ShadowRayQueue& queue) : queue_(queue) {}
        ~FlushOnExit();
        FlushOnExit(const FlushOnExit&) = delete;
        FlushOnExit& operator=(const FlushOnExit&) = delete;

    private:
        ShadowRayQueue& queue_;
        int exceptions_ = std::uncaught_exceptions();
    };

private:
    using Bucket = std::array<UninitialisedSlot<ShadowRay>, 4>;

    TraceContext& context_;
    std::array<Bucket, 8> buckets_;
    std::array<std::uint8_t, 8> counts_{};
    std::uint8_t total_ = 0;
};

// The ambient-occlusion rays of one shading point, traced four at a time as packets.
class OcclusionRayQueue {
public:
    explicit OcclusionRayQueue(TraceContext& context) : context_(context) {}
    // Rays still queued are dropped untraced.
    ~OcclusionRayQueue();
    OcclusionRayQueue(const OcclusionRayQueue&) = delete;
    OcclusionRayQueue& operator=(const OcclusionRayQueue&) = delete;

    // True when the ray was the fourth, and the four were traced as a packet.
    bool Add(const OcclusionRay& ray);
    // Traces the waiting rays one by one and empties the queue.
    void TraceAll();

    std::uint8_t GetCount() const { return count_; }

private:
    TraceContext& context_;
    std::array<UninitialisedSlot<OcclusionRay>, 4> rays_;
    std::uint8_t count_ = 0;
};

} // namespace Orvex
