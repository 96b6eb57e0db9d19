/*
 * Decides, by the kind of the current ray, what a hit on a portal opening leaves behind: a cutout
 * sample, a cutout shadow sample or nothing. One shared instance without state does this, reading
 * the ray and the open samples from the trace context. A shadow ray first looks up the light
 * sample it tests, because sky light is handled differently from other light.
 */
#include "materials/PortalLightMaterial.h"

#include "foundation/TraceContext.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/SkyLightSampleContainer.h"
#include "materials/CutoutSamples.h"
#include "materials/Material.h"

#include <new>

namespace Orvex {

namespace {

class PortalLightMaterial final : public Material {
public:
    Orvex::Sample* CreateSample(TraceContext& context) const override;
    // The opening stays an opening under any override.
    bool AllowsOverride() const override { return false; }
    bool IsOpaque(const Intersectable&) const override { return false; }
    float GetTransparency(const Intersectable&) const override { return 1.0f; }
};

template <class T>
T* Build(SampleAllocator& allocator, TraceContext& context)
{
    // Placement new into allocator memory: nothing here deletes the sample, its storage belongs to
    // the allocator.
    return new (allocator.Allocate(sizeof(T))) T(context);
}

// The sky sample the current shadow ray tests, when the newest open light sample is one.
SkyLightSample* TestedSkySample(const TraceContext& context)
{
    // The search stops at the newest light sample; if that is not a sky sample the cast gives
    // null, and older sky samples are not considered.
    for (auto it = context.samples.rbegin(); it != context.samples.rend(); ++it)
        if ((*it)->IsLightSample())
            return dynamic_cast<SkyLightSample*>(*it);
    return nullptr;
}

Orvex::Sample* PortalLightMaterial::CreateSample(TraceContext& context) const
{
    const Ray& ray = *context.currentRay;
    if (ray.IsShadow()) {
        if (SkyLightSample* const sky = TestedSkySample(context)) {
            // Nothing blocks it, and it gives nothing: the portal carries this light.
            sky->SetPdf(kRayInfinity);
            return nullptr;
        }
        return Build<CutoutShadowSample>(*context.GetCurrentAllocator(), context);
    }
    if (ray.IsAnyHit())
        return Build<CutoutShadowSample>(*context.GetCurrentAllocator(), context);
    if (ray.IsPhoton()) {
        // A photon with a nonzero flag gets no sample; the others draw theirs from the photon
        // allocator.
        if (static_cast<const PhotonRay&>(ray).flag != 0)
            return nullptr;
        return Build<CutoutSample>(GetPhotonSampleAllocator(), context);
    }
    return Build<CutoutSample>(*context.GetCurrentAllocator(), context);
}

} // namespace

Material& GetPortalLightMaterialInstance()
{
    static const SceneNodeRef<Material> PortalLightMaterialInstance(MakeNode<PortalLightMaterial>());
    return *PortalLightMaterialInstance;
}

} // namespace Orvex
