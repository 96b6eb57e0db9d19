#pragma once
// The samples of the layered material: the full shading sample with its reflection and
// transparency children, and the sample a shadow ray leaves when it passes a transparent
// surface with a tint.
#include "materials/CutoutSamples.h"
#include "materials/KivReflectance.h"
#include "materials/KivShaderMaterial.h"
#include "materials/LitMaterialSample.h"
#include "materials/OccludedMaterialSample.h"

#include <cstdint>

namespace Orvex {

// A child list allocated with its count; entries may be empty.
struct KivChildren {
    Orvex::Sample** entries = nullptr;
    std::uint16_t count = 0;

    bool Empty() const { return count == 0; }
    Orvex::Sample* First() const { return count == 0 ? nullptr : entries[0]; }
    void Allocate(SampleAllocator& allocator, std::uint16_t n);
    // The entries and then the array go back to the allocator.
    void Release(SampleAllocator& allocator);
    bool Visit(const SampleVisitor& visitor, const SampleContext& context) const;
};

class KivSampleBase {
public:
    // The volume transmittance applied to what this sample passes on.
    virtual Colour GetAbsorption(const SampleContext& context) const = 0;
    virtual MaterialSample& GetMaterialSample() = 0;
    virtual const MaterialSample& GetMaterialSample() const = 0;

    // The world shading normal, bent by the bump map of the layer.
    Normal GetBumpedNormal(bool reflective) const;
    // The reflection layer's weight in [0, 1].
    float GetReflectance() const;
    const KIVShaderMaterial& GetKivMaterial() const { return material_; }

    Vector3 view;
    KivChildren reflectionChildren;
    KivChildren transmissionChildren;

protected:
    KivSampleBase(const KIVShaderMaterial& material, const Vector3& rayDirection);
    ~KivSampleBase() = default;

    const KIVShaderMaterial& material_;
};

class KivShadingSample final : public MaterialSample,
                               public LitMaterial::Sample,
                               public OccludedMaterial::Sample,
                               public KivSampleBase {
public:
    KivShadingSample(const TraceContext& context, const KIVShaderMaterial& material);

    using MaterialSample::GetFacingNormal;
    using MaterialSample::GetPosition;
    using MaterialSample::GetSurface;

    void Spawn(TraceContext& context) override;
    void ReleaseTo(SampleAllocator& allocator) override;
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override;
    void* GetBlock() override { return this; }
    Colour GetElementColour(const SampleContext& context, int element) const override;
    // The bumped normal, turned to the side the lights were gathered for.
    Normal GetLightingNormal() const override;

    MaterialSample& GetMaterialSample() override { return *this; }
    const MaterialSample& GetMaterialSample() const override { return *this; }
    const OcclusionSettings* GetSettings(const Material* material) const override;
    Colour GetAbsorption(const SampleContext& context) const override;

    // Rays of a glossy layer at the context's path weight.
    std::uint16_t GetGlossySampleCount(const TraceContext& context) const;
    // The lit base: direct light through the reflectance, darkened by occlusion, less what the
    // reflection and transparency layers take.
    Colour GetLitColour(const SampleContext& context, const KivBrdfRecord& record, const KivMapTable& table) const;

    bool SurvivedRoulette() const { return survivedRoulette_; }
    float GetSpreadAngle() const { return spreadAngle_; }

private:
    void SpawnSecondary(TraceContext& context);
    void SpawnReflection(TraceContext& context, float rho);
    void SpawnTransmission(TraceContext& context, float b);
    Colour EvaluateReflectionChild(const Orvex::Sample& child, const SampleContext& context, float v,
                                   const Colour& tint) const;
    bool HasChildren() const { return !reflectionChildren.Empty() || !transmissionChildren.Empty(); }

    std::uint8_t rayDepth_;
    bool survivedRoulette_ = false;
    float spreadAngle_ = 0.0f;
};

class KivShadowSample final : public ShadowMaterial::Sample, public KivSampleBase {
public:
    KivShadowSample(const TraceContext& context, const KIVShaderMaterial& material);

    void Spawn(TraceContext& context) override;
    void* GetBlock() override { return this; }
    Colour GetColour(const SampleContext& context) const override;

    MaterialSample& GetMaterialSample() override { return *this; }
    const MaterialSample& GetMaterialSample() const override { return *this; }
    // Over the way from the point the shadow ray left.
    Colour GetAbsorption(const SampleContext& context) const override;

private:
    // The ray leaves the body it started in through this surface, untinted.
    bool IsSameVolumeExit(const MaterialSample* origin) const;

    bool startsInside_;
    bool sameVolumeExit_ = false;
};

} // namespace Orvex
