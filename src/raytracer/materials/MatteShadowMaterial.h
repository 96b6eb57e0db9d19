#pragma once
// The shadow catcher: an invisible surface that shows the background behind it, darkened where
// objects shadow it from the lights and where ambient occlusion blocks it, optionally writing
// the shadow into alpha. Probe rays pass through it, photons end at it, it casts no shadow.
#include "interface/commands/MaterialMessages.h"
#include "maps/MapHolder.h"
#include "materials/LitMaterialSample.h"
#include "materials/MaterialSample.h"
#include "materials/OccludedMaterialSample.h"

class BackgroundSample;

namespace Orvex {

// How much of the background shows: the received share of the light (1 without any light),
// lightened by the transparency, darkened by occlusion (strength times occluded fraction).
float ShadowCatcherVisibility(float received, float unshadowed, float transparency, float occlusionDarkening);

class MatteShadowMaterial final : public Material,
                                  public MapHolderImpl<Interface::Materials::MatteShadow>,
                                  public LitMaterial,
                                  public OccludedMaterial {
public:
    explicit MatteShadowMaterial(const Interface::Materials::MatteShadow& message);

    // Photon rays: none; shadow rays: the continuation beyond the catcher; other rays: a
    // catcher sample with the ray's background sample.
    Orvex::Sample* CreateSample(TraceContext& context) const override;
    bool DependsOnOcclusionAmount() const override { return true; }
    bool CastsShadows() const override { return false; }
    bool IsOpaque(const Intersectable&) const override { return false; }
    float GetTransparency(const Intersectable&) const override { return 1.0f; }
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    // The slot's map is held, not evaluated: any change restarts the render.
    SceneChangeInvalidation MapChanged(std::uint32_t) override { return SceneChangeInvalidation::SceneChanged; }

    // The catcher's colour over background B at visibility v.
    Colour Shade(const Colour& background, float visibility) const;

    bool AlphaOne() const { return alphaOne_; }
    bool ReceivesShadows() const { return receivesShadows_; }
    float GetShadowTransparency() const { return shadowTransparency_; }

private:
    bool alphaOne_;
    bool receivesShadows_;
    bool shadowAlpha_;
    float shadowTransparency_;
    Colour shadowColour_;
};

class MatteShadowMaterialSample final : public MaterialSample,
                                        public LitMaterial::Sample,
                                        public OccludedMaterial::Sample {
public:
    MatteShadowMaterialSample(const TraceContext& context, const MatteShadowMaterial& material,
                              ::BackgroundSample& background);

    void Spawn(TraceContext& context) override;
    void ReleaseTo(SampleAllocator& allocator) override;
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override;
    void* GetBlock() override { return this; }
    Colour GetElementColour(const SampleContext& context, int element) const override;
    // Surfaces in front see the catcher as background.
    bool IsBackground() const override { return true; }

    MaterialSample& GetMaterialSample() override { return *this; }
    const MaterialSample& GetMaterialSample() const override { return *this; }
    const OcclusionSettings* GetSettings(const Material* material) const override;

private:
    const MatteShadowMaterial& material_;
    ::BackgroundSample* background_;
};

} // namespace Orvex
