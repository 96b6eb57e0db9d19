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

// The trace context's fields that shading a ray reads, as they were when it was queued.
struct ContextShadingFields {
    Ray* currentRay; // the ray whose hit the lit sample is
    Material* currentMaterial;
    std::uint64_t currentMaterialCompanion;
    FrameBufferSample* receiver;
    float pathWeight;
    std::int32_t facingMode;
};

// The state of the trace context when a ray was queued.
struct ShadowRayShadingState {
    Sample* lit;                // the lit material sample, the newest open sample
    SampleAllocator* allocator; // the allocator in force
    ContextShadingFields fields;
};

struct PendingShadowRay {
    PendingShadowRay(const ShadowRay& ray_, const ShadowRayShadingState& state_)
        : ray(ray_), state(state_), octant(static_cast<std::uint8_t>(DirectionOctant(ray_.direction)))
    {
    }

    ShadowRay ray;
    ShadowRayShadingState state;
    std::uint8_t octant;
};

class PacketShadowRays {
public:
    // The queued copy, to finish.
    ShadowRay& Add(const ShadowRay& ray, const ShadowRayShadingState& state)
    {
        return rays_.emplace_back(ray, state).ray;
    }
    bool IsEmpty() const { return rays_.empty(); }
    void Clear() { rays_.clear(); }

    // Calls trace(group, count) for every group in trace order: octant by octant, in the order
    // queued within one; group holds count distinct rays (1 to 4), padded with the last one.
    template <class Trace>
    void ForEachGroup(Trace&& trace);

private:
    std::vector<PendingShadowRay> rays_;
};

template <class Trace>
void PacketShadowRays::ForEachGroup(Trace&& trace)
{
    unsigned octants = 0;
    for (const PendingShadowRay& pending : rays_)
        octants |= 1u << pending.octant;
    for (std::uint8_t octant = 0; octants != 0; ++octant, octants >>= 1) {
        if ((octants & 1u) == 0)
            continue;
        PendingShadowRay* group[4];
        int count = 0;
        const auto send = [&] {
            for (int k = count; k < 4; ++k)
                group[k] = group[count - 1];
            trace(group, count);
            count = 0;
        };
        for (PendingShadowRay& pending : rays_) {
            if (pending.octant != octant)
                continue;
            group[count++] = &pending;
            if (count == 4)
                send();
        }
        if (count != 0)
            send();
    }
}

} // namespace Orvex
