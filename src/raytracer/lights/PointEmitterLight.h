#pragma once
// What point and spot lights share: while their shape has no area they shine from the local
// origin with one sample; otherwise a container samples the shape, its records all in one block
// that the light allocates. Their photons' power follows the photon count.
#include "lights/AreaLight.h"
#include "lights/AreaLightSampleContainer.h"
#include "lights/LightSampleReceiver.h"
#include "lights/SampleConstruction.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace Orvex {

// Emitter: the point or spot light itself, whose AreaSample is its sample class, built from
// its local position.
template <class Emitter>
class PointEmitterLight : public AreaLight {
public:
    bool EmitsPhotons() const override { return true; }
    // Each photon's power follows the count.
    void SetPhotonCount(std::uint32_t count) override
    {
        AreaLight::SetPhotonCount(count);
        static_cast<Emitter*>(this)->UpdatePhotonPower();
    }

    void* AllocateSampleMemory(std::uint16_t count, TraceContext& context) const override
    {
        using Record = typename Emitter::AreaSample;
        return CurrentSampleAllocator(context).Allocate(sizeof(Record) * count);
    }
    SampleBase* CreateAreaSample(const Point& point, void* memory, std::uint16_t index) const override
    {
        using Record = typename Emitter::AreaSample;
        return new (static_cast<Record*>(memory) + index) Record(point);
    }
    SampleBase* GetAreaSample(void* memory, std::uint16_t index) const override
    {
        using Record = typename Emitter::AreaSample;
        return static_cast<Record*>(memory) + index;
    }

protected:
    using AreaLight::AreaLight;

    // The samples for the receiver's local point; false when it gets none.
    bool GenerateEmitterSamples(TransformedLightSampleReceiver& receiver) const
    {
        using Record = typename Emitter::AreaSample;
        const Point p = receiver.GetPosition();
        TraceContext& context = receiver.GetTraceContext();
        const AreaLightImpl& shape = GetShape();
        if (!shape.HasArea()) {
            // A point at the light itself has no direction to the light.
            if (IsZero(p))
                return false;
            Record* const sample = ConstructSample<Record>(CurrentSampleAllocator(context), Point{});
            ShadowRay ray =
                MakeLightShadowRayTo(*this, p, Point{}, receiver.GetFacingNormal(), receiver.GetShadingSample());
            return receiver.Receive(sample, &ray, this);
        }
        if (!shape.IlluminatesPoint(p))
            return false;
        // All area samples share one block, which caps their number.
        const auto count = static_cast<std::uint16_t>(
            std::min(AreaLightSampleCount(GetSampleCount(), context), kRecordsPerBlock<Record>));
        auto* const container =
            ConstructSample<AreaLightSampleContainer>(CurrentSampleAllocator(context), count, *this, -p);
        receiver.Receive(container, nullptr, this);
        return container->Generate(context, receiver.GetShadingSample());
    }
};

} // namespace Orvex
