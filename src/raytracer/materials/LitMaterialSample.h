#pragma once
// The direct-light part of a material sample: it offers its point to every light of the scene,
// queues and traces the shadow rays the lights ask for, keeps the light samples they return,
// and then asks the global-illumination buffer for the indirect light at the point.
#include "lights/LightSample.h"
#include "lights/LightSampleReceiver.h"
#include "materials/Material.h"

#include <cstdint>
#include <span>

namespace Orvex {

class IndirectLightResult;
class MaterialSample;
class SampleAllocator;

// When a light loop's shadow rays are traced: before GatherLights returns, or, at the point on
// top of a camera packet's shading path, together with the packet's other hits' before the
// packet's trace returns (for callers that read no shadow before then; with global
// illumination the loop itself reads them, so they go before it returns).
enum class ShadowRayTiming { BeforeReturn, WithPacket };

// Which light samples the material's colour reads: every one, or only those whose light lies
// above the lighting normal, as asked of the sample's direction from the point. Without global
// illumination, which reads them all, the shadows of the others then go untraced.
enum class LightReads { All, AboveLightingNormal };

class LitMaterial::Sample : public ILitSample {
public:
    virtual MaterialSample& GetMaterialSample() = 0;
    virtual const MaterialSample& GetMaterialSample() const = 0;

    // The world shading normal, negated where the point is lit from behind. It stays the normal
    // the lights were gathered for after global illumination has been asked.
    Normal GetLightingNormal() const override;
    Point GetPosition() const override;
    Normal GetFacingNormal() const override;
    RayHit GetSurface() const override;

    // The light loop over the lights, in order, with the current material set to the hit one.
    void GatherLights(TraceContext& context, std::span<const Light* const> lights,
                      ShadowRayTiming timing = ShadowRayTiming::BeforeReturn, LightReads reads = LightReads::All);
    // GatherLights over the scene's light list.
    void GatherLights(TraceContext& context, ShadowRayTiming timing = ShadowRayTiming::BeforeReturn,
                      LightReads reads = LightReads::All);

    // The held light samples in order, with a child context; false as soon as the visitor is.
    bool VisitLightSamples(const SampleVisitor& visitor, const SampleContext& context) const;
    // Every held light sample, containers expanded into their samples.
    template <class Function>
    void ForEachLightSample(const SampleContext& context, Function&& function) const;
    // Sum of mean(r, g, b) × a over the light samples whose light lies above the shading normal.
    float SumLightIntensity() const;

    bool IsBackLit() const { return backLit_; }
    std::uint16_t GetLightSampleCount() const { return count_; }
    // Null without a GI result.
    const IndirectLightResult* GetGIResult() const { return giResult_; }
    // The diffuse reflection of the collapsed GI result, result x diffuse x weight / pi in
    // red, green and blue; black (alpha 0) without one.
    Colour GetIndirectDiffuse(const Colour& diffuse, float weight = 1.0f) const;

protected:
    Sample() = default;
    ~Sample() = default;
    // The list may point into the sample itself.
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    // Gives the light samples and the list back.
    void ReleaseLightSamples(SampleAllocator& allocator);

private:
    friend class LitSampleReceiver;
    static constexpr std::uintptr_t kContainerBit = 1;

    void Append(Light::SampleBase* sample, SampleAllocator& allocator, std::size_t expected);
    const Light::SampleBase& At(std::uint16_t i) const
    {
        return *reinterpret_cast<const Light::SampleBase*>(samples_[i] & ~kContainerBit);
    }
    bool IsContainer(std::uint16_t i) const { return (samples_[i] & kContainerBit) != 0; }

    // Light sample addresses; the low bit marks containers. A loop over one light keeps its
    // sample in the inline slot, so the list needs no block of its own.
    std::uintptr_t* samples_ = nullptr;
    std::uintptr_t inline_ = 0;
    std::uint16_t count_ = 0;
    std::uint16_t capacity_ = 0;
    bool backLit_ = false;
    // Set once the lights were gathered: the lighting normal is then the one kept.
    bool gathered_ = false;
    Normal lightingNormal_;
    const IndirectLightResult* giResult_ = nullptr;
};

template <class Function>
void LitMaterial::Sample::ForEachLightSample(const SampleContext& context, Function&& function) const
{
    for (std::uint16_t i = 0; i < count_; ++i) {
        const Light::SampleBase& sample = At(i);
        if (!IsContainer(i)) {
            function(sample, context);
            continue;
        }
        static_cast<const ContainerLightSample&>(sample).VisitSamples(
            [&function](Orvex::Sample& inner, const SampleContext& innerContext) {
                function(static_cast<const Light::SampleBase&>(inner), innerContext);
                return true;
            },
            context);
    }
}

} // namespace Orvex
