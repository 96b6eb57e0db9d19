#pragma once
// The light of the environment: every shading point is lit from the whole sphere by the
// sky's map (its own, or the scene's background map) or by a constant colour. Directions
// come from the map's distribution, from the visible part of the sky, or about the normal,
// mixed by the balance heuristic; each gets a shadow ray to infinity.
#include "interface/commands/LightMessages.h"
#include "lights/EnvironmentMapSampler.h"
#include "lights/LightNode.h"
#include "maps/ConstantMap.h"
#include "maps/MapHolder.h"
#include "scene/Scene.h"
#include "scene/SceneNodeRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Orvex {

class ColourMap2D;
class SkyLightSample;

class SkyLight final : public LightNode, public MapHolderImpl<Interface::SkyLight>, public SceneSkyLight {
public:
    explicit SkyLight(const Interface::SkyLight& message);
    ~SkyLight() override;

    bool EmitsPhotons() const override { return true; }
    bool GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const override;
    // From a random point of the sphere about the scene's bounds towards another.
    std::optional<PhotonRay> GetRandomPhotonRay() const override;

    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    SceneChangeInvalidation MapChanged(std::uint32_t slot) override;

    // Radiance arriving from direction d, before shadowing.
    Colour GetRadiance(const Vector3& d) const;
    float DirectionPdf(const Normal& normal, const Vector3& d) const;
    // Per shading point, at least 1 and at most 65535.
    std::uint32_t GetSampleCount(const TraceContext& context) const;
    Colour ComputeTransmission(const SampleContext& context, const SkyLightSample& sample) const;
    void RefreshSampler();
    void PublishReflectionEnvironment() override;
    std::shared_ptr<const EnvironmentMapSampler> GetSampler() const { return sampler_; }

    float GetIntensity() const { return intensity_; }
    bool CastsShadows() const { return castsShadows_ != 0; }

protected:
    // Refreshes the sampler at every update.
    bool UpdateNode(bool changed) override;

private:
    struct EnvironmentChoice {
        const ColourMap2D* map = nullptr;
        float amount = 0.0f;
        Colour constant;
    };
    EnvironmentChoice ChooseEnvironment() const;

    float direction_[3];
    float intensity_;
    std::int32_t useOwnEnvironment_;
    Colour colour_;
    std::uint8_t castsShadows_;
    std::int32_t sampleCount_;
    std::uint8_t useVisibilitySampling_;
    float reserved_;
    std::uint8_t isReflectionEnvironment_;
    std::shared_ptr<const EnvironmentMapSampler> sampler_;
    const ColourMap2D* samplerMap_ = nullptr;
    float samplerAmount_ = 0.0f;
    std::wstring samplerFileName_;
    SceneNodeRef<ConstantMap> constantMap_;
    bool refreshRequested_ = false;
};

// Keeps only the packed direction and the density of each draw from the sky's distribution,
// in drawing order and up to the room it was given; the portals' sky directions come through it.
class SkylightSampleReceiver final : public EnvironmentMapSampler::SampleReceiver {
public:
    SkylightSampleReceiver(std::uint32_t* directions, float* densities, std::uint32_t capacity)
        : directions_(directions), densities_(densities), capacity_(capacity)
    {
    }
    void Receive(const EnvironmentMapSampler::Sample& sample) override;
    std::uint32_t GetCount() const { return count_; }

private:
    std::uint32_t* directions_;
    float* densities_;
    std::uint32_t capacity_;
    std::uint32_t count_ = 0;
};

// The reflection environment of materials without their own: the map when flag is set and
// there is one, else a constant map of colour (kept in holder), or nothing without flag.
void SetReflectionEnvironment(bool flag, ColourMap2D* map, SceneNodeRef<ConstantMap>& holder,
                              const Colour& colour);

}  // namespace Orvex
