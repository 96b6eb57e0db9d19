#pragma once
// The plain diffuse material: one colour, Lambert reflection of the scene's lights, an ambient
// term darkened by ambient occlusion, and partial transparency from the opacity of the geometry
// it is on.
#include "interface/commands/MaterialMessages.h"
#include "materials/CutoutSamples.h"
#include "materials/LitMaterialSample.h"
#include "materials/OccludedMaterialSample.h"

namespace Orvex {

class MatteMaterial final : public Material, public LitMaterial, public OccludedMaterial {
public:
    explicit MatteMaterial(const Interface::Materials::Matte& message);

    // Shadow rays: a shadow sample (a cut-out one at opacity 0); photon rays: none; any other
    // ray: a shading sample (a cut-out one at opacity 0).
    Orvex::Sample* CreateSample(TraceContext& context) const override;
    bool IsOpaque(const Intersectable& hit) const override;
    float GetTransparency(const Intersectable& hit) const override;
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

    const Colour& GetColour() const { return colour_; }
    const Colour& GetAlbedo() const { return albedo_; }

private:
    Colour colour_;
    Colour albedo_;
};

// The effective opacity of the hit object's geometry node (1 without one).
float EffectiveOpacityOf(const Intersectable& hit);

class MatteMaterialSample final : public MaterialSample, public LitMaterial::Sample, public OccludedMaterial::Sample {
public:
    MatteMaterialSample(const TraceContext& context, const MatteMaterial& material, float opacity);

    // The hit's own answers; the lit part gives the same ones to the lights.
    using MaterialSample::GetFacingNormal;
    using MaterialSample::GetPosition;
    using MaterialSample::GetSurface;

    void Spawn(TraceContext& context) override;
    void ReleaseTo(SampleAllocator& allocator) override;
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override;
    void* GetBlock() override { return this; }
    Colour GetElementColour(const SampleContext& context, int element) const override;

    MaterialSample& GetMaterialSample() override { return *this; }
    const MaterialSample& GetMaterialSample() const override { return *this; }
    const OcclusionSettings* GetSettings(const Material* material) const override;

    // The Lambert sum over the held light samples, seen with the context.
    Colour GetDirectLight(const SampleContext& context, const Colour& albedo) const;

private:
    const MatteMaterial& material_;
    Orvex::Sample* behind_ = nullptr;
    float opacity_;
};

class MatteMaterialShadowSample final : public ShadowMaterial::Sample {
public:
    MatteMaterialShadowSample(const TraceContext& context, float opacity);

    void Spawn(TraceContext& context) override;
    void ReleaseTo(SampleAllocator& allocator) override;
    void* GetBlock() override { return this; }
    Colour GetColour(const SampleContext& context) const override;

private:
    bool backExit_;
    float opacity_;
};

} // namespace Orvex
