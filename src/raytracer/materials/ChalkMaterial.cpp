/*
 * Shades a hit in two steps: Spawn traces the occlusion rays, and GetElementColour later darkens
 * the material's colour by the fraction that was occluded. The sample stores no colour or strength
 * of its own but reads them from the material when asked, so an edit taken in by UpdateFromMessage
 * shows up in samples that already exist.
 */
#include "materials/ChalkMaterial.h"

#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"

#include <new>
#include <utility>

namespace Orvex {

ChalkMaterial::ChalkMaterial(const Interface::Materials::Chalk& message)
    : OccludedMaterial(OcclusionSettings(message.aoSamples, message.aoMaxDistance, message.aoFactor, true)),
      colour_(message.colour.r, message.colour.g, message.colour.b, message.colour.a)
{
}

Sample* ChalkMaterial::CreateSample(TraceContext& context) const
{
    if (context.currentRay->IsPhoton())
        return nullptr;
    // Placement new puts the sample in the allocator's memory, so it must not be freed with
    // delete.
    void* const block = context.GetCurrentAllocator()->Allocate(sizeof(ChalkMaterialSample));
    return new (block) ChalkMaterialSample(context, *this);
}

SceneChangeInvalidation ChalkMaterial::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<ChalkMaterial*>(&incoming);
    if (other == nullptr)
        return HandOverTo(incoming);
    const Colour& c = other->colour_;
    bool changed = false;
    // A NaN channel compares unequal, so it counts as a change.
    if (!(colour_.r == c.r && colour_.g == c.g && colour_.b == c.b && colour_.a == c.a)) {
        std::swap(colour_, other->colour_);
        changed = true;
    }
    // The |= does not short-circuit, so the settings are exchanged even when the colour has
    // already changed.
    changed |= occlusion_.Exchange(other->occlusion_) != 0;
    return changed ? SceneChangeInvalidation::SceneChanged : 0;
}

ChalkMaterialSample::ChalkMaterialSample(const TraceContext& context, const ChalkMaterial& material)
    : MaterialSample(context), material_(material)
{
}

const OcclusionSettings* ChalkMaterialSample::GetSettings(const Material* material) const
{
    const auto* const chalk = dynamic_cast<const ChalkMaterial*>(material);
    return chalk != nullptr ? &chalk->GetOcclusionSettings() : nullptr;
}

void ChalkMaterialSample::Spawn(TraceContext& context)
{
    const ScopedHitMaterial material(context, *this);
    TraceOcclusion(context);
}

Colour ChalkMaterialSample::GetElementColour(const SampleContext& context, int) const
{
    const SampleContext child = MakeChildContext(context);
    // The context's material takes precedence when it is a chalk one; otherwise the material that
    // was hit is used.
    const auto* const fromContext = dynamic_cast<const ChalkMaterial*>(child.material);
    const ChalkMaterial& material = fromContext != nullptr ? *fromContext : material_;
    // With strength 0.5 and an occluded fraction of 0.4, keep is 0.8; alpha is left alone.
    const float keep = 1.0f - material.GetOcclusionSettings().GetStrength() * GetOccludedFraction();
    const Colour& c = material.GetColour();
    return {c.r * keep, c.g * keep, c.b * keep, c.a};
}

} // namespace Orvex
