#pragma once
// Traces a shading point's shadow rays four at a time: every fourth queued ray
// sends the four through the scene as one packet (they share their origin, so
// the KD-trees walk their nodes once for all four); the rest are traced one by
// one when the batch is flushed. Lives on the stack of one light-sample
// generation and belongs to its worker.
#include "foundation/Ray.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Orvex {

class TraceContext;

class ShadowRayBatch {
public:
    explicit ShadowRayBatch(TraceContext& context);
    // Rays still queued are dropped untraced: the generator flushes on its
    // normal path, and after an exception their results would go nowhere.
    ~ShadowRayBatch() = default;
    ShadowRayBatch(const ShadowRayBatch&) = delete;
    ShadowRayBatch& operator=(const ShadowRayBatch&) = delete;

    // Queues a copy of the ray (with its owner and result slot); true when it
    // completed a group of four, which is then traced as a packet.
    bool Add(const ShadowRay& ray);
    // Traces the queued rays one by one, in order, each as TraceContext::Trace
    // does, and empties the batch.
    void Flush();

    std::uint8_t GetCount() const { return count_; }

private:
    TraceContext& context_;
    std::array<std::optional<ShadowRay>, 4> rays_;
    std::uint8_t count_ = 0;
};

} // namespace Orvex
