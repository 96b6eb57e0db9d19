#pragma once
// Light samples: one possible path of light from a light to a shading point, with the shadow
// ray that tests it. The lit material sample keeps them in its list and visits them when its
// colour is asked. A container stands for many samples of one light at one shading point.
//
// Header only, for the same reason as Light.h: emissive meshes make light samples too.
#include "foundation/Sample.h"
#include "lights/Light.h"

#include <cstdint>

namespace Orvex {

class ContainerLightSample;
class ILitSample;

// What a light sample delivers to its shading point: with its shadow, and without.
struct LightIllumination {
    Colour shadowed;
    Colour unshadowed;
};

class Light::SampleBase : public Sample {
public:
    bool IsLightSample() const override { return true; }
    // The one child is the shadow sample, when there is one.
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return VisitShadowSample(visitor, parent, true);
    }
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return VisitShadowSample(visitor, parent, false);
    }
    void* GetBlock() override { return dynamic_cast<void*>(this); }

    // What the shadow ray left behind at a surface that lets light through; null when the ray
    // reached the light, was blocked or was never traced.
    virtual Sample* GetShadowSample() const { return shadowSample_; }
    // Where the shadow-ray queue and batches store that result.
    virtual Sample** GetShadowSampleSlot() { return &shadowSample_; }
    virtual void SetBlocked() { lightWord_ |= kBlockedBit; }
    // Unit direction from the context's position (the receiving point) towards the sample.
    virtual Vector3 GetDirection(const SampleContext& context) const = 0;
    virtual bool IsBlocked() const { return (lightWord_ & kBlockedBit) != 0; }
    // The direction of the sample's shadow ray, from the receiver.
    virtual void SetDirection(const Vector3&) {}
    virtual LightIllumination GetIllumination(const SampleContext& context) const = 0;
    // A ContainerLightSample, which stands for its sub-samples.
    virtual bool IsContainer() const { return false; }

    const Light* GetLight() const { return reinterpret_cast<const Light*>(lightWord_ & ~kFlagBits); }
    // Also clears the flag bits.
    void SetLight(const Light* light) { lightWord_ = reinterpret_cast<std::uintptr_t>(light); }

protected:
    SampleBase() = default;

private:
    static constexpr std::uintptr_t kBlockedBit = 1;
    static constexpr std::uintptr_t kFlagBits = 3;

    bool VisitShadowSample(const SampleVisitor& visitor, const SampleContext& parent, bool withPosition)
    {
        Sample* const shadow = GetShadowSample();
        if (shadow == nullptr)
            return true;
        SampleContext child = SampleContext::ChildOf(parent);
        if (withPosition)
            child.position = parent.position;
        return visitor(*shadow, child);
    }

    Sample* shadowSample_ = nullptr;
    // The light's address; bit 0 set: blocked.
    std::uintptr_t lightWord_ = 0;
};

// The base of every concrete light sample.
class LightSample : public Light::SampleBase {
public:
    void CountInto(SampleCountRecord& record) const override { record.Add(LightSampleKind); }

    const ContainerLightSample* GetParentContainer() const { return parent_; }
    void SetParentContainer(const ContainerLightSample* container) { parent_ = container; }

protected:
    LightSample() = default;
    // A sample of a container carries 1/n of the light, n being the container's generated
    // count; 1 for a sample of its own.
    inline float GetShare() const;

private:
    const ContainerLightSample* parent_ = nullptr;
};

// Many samples of one light at one shading point.
class ContainerLightSample : public LightSample {
public:
    bool IsContainer() const final { return true; }
    // A container delivers nothing itself: its sub-samples do.
    Colour GetColour(const SampleContext&) const override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    Vector3 GetDirection(const SampleContext&) const override { return {}; }
    LightIllumination GetIllumination(const SampleContext&) const override
    {
        return {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    }

    // Makes the sub-samples for the lit sample's point and traces their shadow rays; true
    // when at least one ray was queued.
    virtual bool Generate(TraceContext& context, const ILitSample& lit) = 0;
    // The visitor on every sub-sample in index order; false as soon as it answers false.
    virtual bool VisitSamples(const SampleVisitor& visitor, const SampleContext& context) const = 0;

    std::uint16_t GetGeneratedCount() const { return generated_; }
    std::uint16_t GetRequestedCount() const { return requested_; }

protected:
    explicit ContainerLightSample(std::uint16_t requested) : requested_(requested) {}
    void SetGeneratedCount(std::uint16_t count) { generated_ = count; }

private:
    std::uint16_t generated_ = 0;
    std::uint16_t requested_;
};

inline float LightSample::GetShare() const
{
    if (parent_ == nullptr)
        return 1.0f;
    // An empty container has no sub-samples that could ask.
    return 1.0f / static_cast<float>(parent_->GetGeneratedCount());
}

// The sample a photon carries from its light; subclasses answer its power as their colour.
class LightPhotonSample : public Sample {
public:
    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return true; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return true; }
    void* GetBlock() override { return dynamic_cast<void*>(this); }

    const Light* GetLight() const { return light_; }

protected:
    explicit LightPhotonSample(const Light* light) : light_(light) {}

private:
    const Light* light_;
};

} // namespace Orvex
