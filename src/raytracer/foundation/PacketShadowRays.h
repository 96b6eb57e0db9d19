#pragma once
// The shadow rays that the lit points of one camera packet's hits ask for, held until every hit
// of the packet is shaded and then traced together: the rays of one direction octant four at a
// time as packets (a short last group filled up with its last ray), a lone ray alone. Each ray
// keeps the shading state of the point that asked for it, so that its hit is shaded as it would
// have been had it been traced at once. The storage is kept from packet to packet.
#include "foundation/DirectionOctant.h"
#include "foundation/Ray.h"

#include <cstdint>
#include <vector>

namespace Orvex {

class FrameBufferSample;
class Material;
class Sample;
class SampleAllocator;

struct PendingShadowRay {
    ShadowRay ray;
    // The state of the trace context when the ray was queued.
    Sample* lit;       // the lit material sample, the newest open sample
    Ray* currentRay;   // the ray whose hit the lit sample is
    Material* currentMaterial;
    std::uint64_t currentMaterialCompanion;
    FrameBufferSample* receiver;
    SampleAllocator* allocator; // the allocator in force
    float pathWeight;
    std::int32_t facingMode;
};

class PacketShadowRays {
public:
    void Add(const PendingShadowRay& pending) { rays_.push_back(pending); }
    bool IsEmpty() const { return rays_.empty(); }
    std::size_t GetCount() const { return rays_.size(); }
    void Clear() { rays_.clear(); }

    // Calls trace(group, count) for every group in trace order: octant by octant, in the order
    // queued within one; group holds count distinct rays (1 to 4), padded with the last one.
    template <class Trace>
    void ForEachGroup(Trace&& trace);

private:
    // The queue's indices sorted by octant, stable, with each ray's octant.
    void SortByOctant();

    std::vector<PendingShadowRay> rays_;
    std::vector<std::uint32_t> order_;
    std::vector<std::uint8_t> octants_;
};

template <class Trace>
void PacketShadowRays::ForEachGroup(Trace&& trace)
{
    SortByOctant();
    std::size_t i = 0;
    while (i < order_.size()) {
        const std::uint8_t octant = octants_[order_[i]];
        PendingShadowRay* group[4];
        int count = 0;
        while (count < 4 && i < order_.size() && octants_[order_[i]] == octant)
            group[count++] = &rays_[order_[i++]];
        for (int k = count; k < 4; ++k)
            group[k] = group[count - 1];
        trace(group, count);
    }
}

} // namespace Orvex
