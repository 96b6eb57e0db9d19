/*
 * Keeps the scene consistent when materials leave or are replaced, and answers emission and
 * occlusion questions. The global override names a material without owning it, so detaching,
 * destroying and handing over each check whether it names this one. Nesting materials can form
 * cycles, which a flag stops for announcements and a level count stops for emission.
 */
#include "materials/Material.h"

#include "scene/RenderSettings.h"
#include "scene/SceneGlobals.h"

#include <stdexcept>
#include <utility>

namespace Orvex {

Material* Material::GetSubMaterial(std::uint64_t) const
{
    // Throws instead of returning null, so callers ask GetSubMaterialCount first, as the
    // resolution rules do.
    throw std::logic_error("Sub-materials are not supported by this material");
}

SceneChangeInvalidation Material::Detach(NodeTable& nodeTable)
{
    SceneChangeInvalidation bits;
    if (GetMaterialOverride().material == this) {
        SetMaterialOverride({});
        bits |= SceneChangeInvalidation::SceneChanged;
    }
    bits |= SceneNode::Detach(nodeTable);
    return bits;
}

Material::~Material()
{
    // Covers a material destroyed without Detach; otherwise resolution would go on returning a
    // dead material.
    if (GetMaterialOverride().material == this)
        SetMaterialOverride({});
}

SceneChangeInvalidation Material::HandOverTo(SceneNode& incoming)
{
    // A copy, because the destructor clears the live override if this material dies in
    // ReplaceInRing, and overrideAll is still needed afterwards.
    const MaterialOverride before = GetMaterialOverride();
    const bool wasOverride = before.material == this;
    // This material is gone once the ring has moved: only locals from here on.
    const SceneChangeInvalidation bits = ReplaceInRing(*this, incoming);
    if (wasOverride) {
        if (auto* const successor = dynamic_cast<Material*>(&incoming))
            SetMaterialOverride({successor, before.overrideAll});
        else
            SetMaterialOverride({});
    }
    return bits | SceneChangeInvalidation::SceneChanged;
}

void NestingMaterial::ReferenceReplaced(SceneNode*, SceneNode*)
{
    // With A and B naming each other, A announces, B hears it and announces in turn, and the call
    // coming back to A ends here.
    if (announcing_)
        return;
    announcing_ = true;
    struct Done {
        bool& flag;
        // A destructor resets the flag, so an exception from Replace cannot leave this material
        // silent for good.
        ~Done() { flag = false; }
    } done{announcing_};
    auto self = updateable_from_this();
    self.Replace(self.Get());
}

SceneChangeInvalidation NestingMaterial::Detach(NodeTable& nodeTable)
{
    // Dropping the parts of a cycle may release the last other reference to this material, so one
    // is held until the base has detached it.
    const auto self = updateable_from_this();
    DropParts();
    return Material::Detach(nodeTable);
}

bool EmitsWithin(const Material* material, unsigned levels)
{
    if (material == nullptr)
        return false;
    // Must be tested before IsLightEmitting, which for a nesting material starts again with the
    // full limit and would never end in a cycle. At level 0 a nesting material counts as dark,
    // while a plain one is still asked.
    if (const auto* const nesting = dynamic_cast<const NestingMaterial*>(material))
        return levels > 0 && nesting->AnyPartEmits(levels - 1);
    return material->IsLightEmitting();
}

std::uint16_t OcclusionSettings::GetSamples() const
{
    return UseOwn ? Samples : GetRenderSettings().GetOcclusionSamples();
}

float OcclusionSettings::GetMaxDistance() const
{
    return UseOwn ? MaxDistance : GetRenderSettings().GetOcclusionDistance();
}

float OcclusionSettings::GetStrength() const
{
    return UseOwn ? Strength : GetRenderSettings().GetOcclusionFactor();
}

// Own settings count as enabled even with Samples at 0; the sample count decides only for the
// render settings.
bool OcclusionSettings::IsEnabled() const { return UseOwn || GetRenderSettings().GetOcclusionSamples() > 0; }

int OcclusionSettings::Exchange(OcclusionSettings& other)
{
    int changed = 0;
    const auto swapIf = [&changed](auto& a, auto& b) {
        // Fields are compared one by one: if only Samples differ, 8 against 16, just those trade
        // places and the result is 1.
        if (a < b || b < a) {
            std::swap(a, b);
            changed = 1;
        }
    };
    swapIf(Samples, other.Samples);
    swapIf(MaxDistance, other.MaxDistance);
    swapIf(UseOwn, other.UseOwn);
    swapIf(Strength, other.Strength);
    return changed;
}

} // namespace Orvex
