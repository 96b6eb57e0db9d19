#pragma once
// A material decides how a surface answers a ray. Geometry resolves the material of a hit side
// (sub-materials, front and back, the global override) and asks that one for a sample; the rest
// of the interface answers shadow, occlusion and emission questions without one.
#include "foundation/Colour.h"
#include "scene/SceneNode.h"

#include <cstdint>

namespace Orvex {

class Intersectable;
class Sample;
class ShadingContext;
class TraceContext;

// How deep nesting materials (multi-sub, double-sided) are followed; a material named beyond
// it, as in a cycle of materials naming each other, counts as no material.
inline constexpr unsigned kMaterialNestingLimit = 16;

class Material : public SceneNode {
public:
    // Null when the current ray has nothing to shade here.
    virtual Sample* CreateSample(TraceContext& context) const = 0;
    virtual bool AllowsOverride() const { return true; }
    virtual std::uint64_t GetSubMaterialCount() const { return 0; }
    // std::logic_error "Sub-materials are not supported by this material".
    virtual Material* GetSubMaterial(std::uint64_t index) const;
    virtual Material* GetFrontMaterial() const { return const_cast<Material*>(this); }
    virtual Material* GetBackMaterial() const { return const_cast<Material*>(this); }
    virtual bool DependsOnOcclusionAmount() const { return false; }
    virtual bool DependsOnOcclusionSettings() const { return false; }
    virtual bool CastsShadows() const { return true; }
    virtual bool IsOpaque(const Intersectable& hit) const = 0;
    // 0 opaque to 1 clear.
    virtual float GetTransparency(const Intersectable& hit) const = 0;
    virtual Colour GetEmission(const ShadingContext&) const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    virtual bool IsLightEmitting() const { return false; }

    // Clears the override when it is this material (SceneChanged), then leaves the tree and the
    // node table.
    SceneChangeInvalidation Detach(NodeTable& nodeTable) override;
    bool AffectsGeometry() const override { return false; }

protected:
    Material() = default;
    // A material that dies as the override clears it.
    ~Material() override;

    // The incoming node takes this one's place in its ring (SceneChanged); an override naming
    // this material names the incoming node, or is cleared when that is no material.
    SceneChangeInvalidation HandOverTo(SceneNode& incoming);
};

// A material that names other materials; its emission question is asked level by level.
class NestingMaterial : public Material {
public:
    // A part was replaced in place: every holder of this material hears of it as of a change
    // of this material. A cycle of nesting materials announces each of them once.
    void ReferenceReplaced(SceneNode* oldNode, SceneNode* newNode) override;
    // A deleted nesting material lets go of its parts, so that materials naming each other in
    // a cycle are freed too.
    SceneChangeInvalidation Detach(NodeTable& nodeTable) override;
    // Also when the scene is cleared, for the same reason.
    virtual void DropParts() = 0;
    bool IsLightEmitting() const final { return AnyPartEmits(kMaterialNestingLimit); }
    // Asks the parts with levels - 1 further levels allowed.
    virtual bool AnyPartEmits(unsigned levels) const = 0;

    // Never shaded itself: geometry resolves its parts first.
    Orvex::Sample* CreateSample(TraceContext&) const override { return nullptr; }
    bool IsOpaque(const Intersectable&) const override { return false; }
    float GetTransparency(const Intersectable&) const override { return 1.0f; }

private:
    bool announcing_ = false;
};

// Whether the material emits, looking at most levels deep into nesting materials.
bool EmitsWithin(const Material* material, unsigned levels);

// The material's own ambient-occlusion settings, or the render settings' when UseOwn is clear.
struct OcclusionSettings {
    OcclusionSettings(std::uint16_t samples, float maxDistance, float strength, bool useOwn)
        : Samples(samples), MaxDistance(maxDistance), UseOwn(useOwn), Strength(strength)
    {
    }

    std::uint16_t GetSamples() const;
    float GetMaxDistance() const;
    float GetStrength() const;
    bool IsEnabled() const;
    // Swaps each field that differs; 1 when any did.
    int Exchange(OcclusionSettings& other);

    std::uint16_t Samples;
    float MaxDistance;
    bool UseOwn;
    float Strength;
};

// The parts of materials that tell what their samples do.
class LitMaterial {
public:
    class Sample;
};

class OccludedMaterial {
public:
    class Sample;

    explicit OccludedMaterial(const OcclusionSettings& settings) : occlusion_(settings) {}
    const OcclusionSettings& GetOcclusionSettings() const { return occlusion_; }

protected:
    OcclusionSettings occlusion_;
};

class ShadowMaterial {
public:
    class Sample;
};

} // namespace Orvex
