/*
 * Tops a shading point up to its share of occlusion rays; the running count on the sample lets
 * repeated calls add only what is still due.
 */
#include "materials/OccludedMaterialSample.h"

#include "foundation/SampleMappings.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "lights/ShadowRayQueue.h"
#include "materials/MaterialSample.h"

namespace Orvex {

void OccludedMaterial::Sample::TraceOcclusion(TraceContext& context)
{
    const OcclusionSettings* const settings = GetSettings(context.currentMaterial);
    if (settings == nullptr)
        return;
    const std::uint16_t samples = settings->GetSamples();
    if (samples == 0)
        return;
    // With 16 samples, 4 already traced and a path weight of 0.5, 6 rays are due. Signed
    // arithmetic keeps a count above the setting negative instead of wrapping round.
    const float due = static_cast<float>(static_cast<std::int64_t>(samples) - static_cast<std::int64_t>(count_)) *
                      context.pathWeight;
    // Negated so that NaN returns as well; beyond here rays is at least 1 and the division is
    // defined.
    if (!(due >= 1.0f))
        return;
    const auto rays = static_cast<std::uint32_t>(due);
    const ScopedFloatChange weight = context.ScaleWeight(1.0f / static_cast<float>(rays));

    MaterialSample& owner = GetMaterialSample();
    const Point p = owner.GetPosition();
    const Normal n = owner.GetShadingNormal();
    const float length = settings->GetMaxDistance();
    auto& generator = GetWorkerSobol2();
    OcclusionRayQueue queue(context);
    Orvex::Sample* slot = nullptr;
    for (std::uint32_t i = 0; i < rays; ++i) {
        OcclusionRay ray(p, SampleCosineDirection(generator, n), length, owner.GetSurface(), 1.0f);
        ray.SetOwner(&owner, &slot);
        queue.Add(ray);
    }
    count_ += rays;
    queue.TraceAll();
}

} // namespace Orvex
