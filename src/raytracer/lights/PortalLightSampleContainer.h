#pragma once
// A portal's samples at one shading point: the first half aimed at random points of the
// opening, the rest sky directions that count only when they pass through it, both weighted by
// the balance heuristic. The records live in blocks of the shading point's allocator for the
// container's life, so queued shadow rays and the opening's cancel write into live samples.
#include "lights/IndexedSampleContainer.h"
#include "lights/SampleRecordBlocks.h"

#include <cstdint>

namespace Orvex {

class PortalLight;
class PortalLightSampleContainer;
class SkyLight;

class PortalLightSample : public LightSample {
public:
    Colour GetColour(const SampleContext& context) const override { return GetIllumination(context).shadowed; }
    // The sky's radiance from the sample's direction over the density, tinted and scaled by
    // the portal; nothing for a density that is infinite or not positive.
    LightIllumination GetIllumination(const SampleContext& context) const override;

    float GetDensity() const { return density_; }

protected:
    PortalLightSample(const PortalLightSampleContainer& container, float density);

    const PortalLightSampleContainer& container_;
    float density_;
};

class PortalAreaLightSample final : public PortalLightSample {
public:
    // point: on the opening, in the portal's local space.
    PortalAreaLightSample(const PortalLightSampleContainer& container, float density, const Point& point)
        : PortalLightSample(container, density), point_(point)
    {
    }
    // From the context's position towards the point in world space.
    Vector3 GetDirection(const SampleContext& context) const override;

    const Point& GetPoint() const { return point_; }

private:
    Point point_;
};

class PortalSkyLightSample final : public PortalLightSample {
public:
    PortalSkyLightSample(const PortalLightSampleContainer& container, float density, const Vector3& direction)
        : PortalLightSample(container, density), direction_(direction)
    {
    }
    Vector3 GetDirection(const SampleContext&) const override { return direction_; }

private:
    Vector3 direction_;
};

class PortalLightSampleContainer final : public IndexedSampleContainer<PortalLightSampleContainer> {
public:
    // n samples, the first n / 2 on the opening; sky is the scene's sky light.
    PortalLightSampleContainer(std::uint16_t n, const PortalLight& light, const SkyLight& sky);

    void ReleaseTo(SampleAllocator& allocator) override;

    // Draws the samples for the lit sample's world point and queues their shadow rays.
    bool Generate(TraceContext& context, const ILitSample& lit) override;

    // Sample i: the area samples first, then the sky samples.
    PortalLightSample& Entry(std::uint32_t i) const;
    std::uint16_t GetAreaCount() const { return areaCount_; }
    const PortalLight& GetPortal() const { return light_; }
    const SkyLight& GetSky() const { return sky_; }

private:
    const PortalLight& light_;
    const SkyLight& sky_;
    std::uint16_t areaCount_;
    SampleRecordBlocks<PortalAreaLightSample> areaSamples_;
    SampleRecordBlocks<PortalSkyLightSample> skySamples_;
};

} // namespace Orvex
