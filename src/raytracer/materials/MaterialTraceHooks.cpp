/*
 * Free functions that forward a material's sampling and opacity queries to its virtual methods,
 * and find optional sample roles by run-time type.
 */
#include "materials/MaterialTraceHooks.h"

#include "materials/Material.h"
#include "materials/MaterialSample.h"
#include "materials/OccludedMaterialSample.h"

namespace Orvex {

Sample* CreateMaterialSample(const Material& material, TraceContext& context)
{
    return material.CreateSample(context);
}

bool IsMaterialOpaque(const Material& material, const Intersectable& object) { return material.IsOpaque(object); }

float GetMaterialTransparency(const Material& material, const Intersectable& object)
{
    return material.GetTransparency(object);
}

float* GetOcclusionTotal(Sample& owner)
{
    auto* const occluded = dynamic_cast<OccludedMaterial::Sample*>(&owner);
    return occluded != nullptr ? occluded->GetOccludedTotal() : nullptr;
}

MaterialSample* AsMaterialSample(Sample& sample)
{
    // The virtual test comes first, so samples of other kinds get null without the cost of a
    // dynamic cast.
    return sample.IsMaterialSample() ? dynamic_cast<MaterialSample*>(&sample) : nullptr;
}

} // namespace Orvex
