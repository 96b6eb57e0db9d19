/*
 * Pairs a material that holds a colour and occlusion settings with the sample it leaves at a hit.
 * The sample keeps a reference to its material and works out its colour on request, using the
 * occlusion found when it was spawned.
 */
#pragma once
// One colour shaded by ambient occlusion alone, with its own occlusion settings; opaque.
#include "interface/commands/MaterialMessages.h"
#include "materials/MaterialSample.h"
#include "materials/OccludedMaterialSample.h"

namespace Orvex {

class ChalkMaterial final : public Material, public OccludedMaterial {
public:
    explicit ChalkMaterial(const Interface::Materials::Chalk& message);

    // None for photon rays.
    Orvex::Sample* CreateSample(TraceContext& context) const override;
    bool IsOpaque(const Intersectable&) const override { return true; }
    float GetTransparency(const Intersectable&) const override { return 0.0f; }
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

    const Colour& GetColour() const { return colour_; }

private:
    Colour colour_;
};

class ChalkMaterialSample final : public MaterialSample, public OccludedMaterial::Sample {
public:
    ChalkMaterialSample(const TraceContext& context, const ChalkMaterial& material);

    void Spawn(TraceContext& context) override;
    // No child samples are offered to the visitor; true lets the traversal go on.
    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return true; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return true; }
    // With several bases, a base pointer may not be the start of the allocation; this in the final
    // class is.
    void* GetBlock() override { return this; }
    Colour GetElementColour(const SampleContext& context, int element) const override;

    MaterialSample& GetMaterialSample() override { return *this; }
    const MaterialSample& GetMaterialSample() const override { return *this; }
    const OcclusionSettings* GetSettings(const Material* material) const override;

private:
    // Not owned: the material must outlive the sample.
    const ChalkMaterial& material_;
};

} // namespace Orvex
