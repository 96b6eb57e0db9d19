/*
 * Turns a ray hit on a diffuse surface into a sample, and later turns that sample into colour.
 * CreateSample picks the sample type from the ray kind and the opacity of the hit geometry. Spawn
 * then traces what a shading sample needs: occlusion, lights and, below full opacity, whatever
 * lies behind. Colour is worked out afterwards from these stored results, with the material taken
 * from the sample context where it fits. ReleaseTo gives back the child samples, so it must come
 * last.
 */
#include "materials/MatteMaterial.h"

#include "foundation/SampleAllocator.h"
#include "foundation/SampleCounters.h"
#include "foundation/TraceContext.h"
#include "geometry/Intersectable.h"
#include "scene/GeometryNode.h"
#include "scene/RenderSettings.h"

#include <new>

namespace Orvex {

namespace {

constexpr float kInversePi = 0.31830987f;

Colour ToColour(const Interface::Colour& c) { return {c.r, c.g, c.b, c.a}; }

// Swaps the two colours when any channel differs; true when they did.
bool SwapIfChanged(Colour& a, Colour& b)
{
    if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
        return false;
    std::swap(a, b);
    return true;
}

template <class T, class... Args>
T* Build(TraceContext& context, Args&&... args)
{
    // The object lives in the allocator's memory, so it is given back through ReleaseTo and must
    // not be deleted.
    return new (context.GetCurrentAllocator()->Allocate(sizeof(T))) T(std::forward<Args>(args)...);
}

} // namespace

float EffectiveOpacityOf(const Intersectable& hit)
{
    const GeometryNode* const node = const_cast<Intersectable&>(hit).GetSceneNode().GetGeometryNode();
    return node != nullptr ? node->GetEffectiveOpacity() : 1.0f;
}

// Scaling by 1/pi once here spares each light sum that step: a channel of 0.8 gives an albedo of
// about 0.2546, while alpha is copied as it is. albedo_ reads colour_, so colour_ must stay
// declared before it.
MatteMaterial::MatteMaterial(const Interface::Materials::Matte& message)
    : OccludedMaterial(OcclusionSettings(0, 0.0f, 1.0f, false)),
      colour_(ToColour(message.colour)),
      albedo_(colour_.r * kInversePi, colour_.g * kInversePi, colour_.b * kInversePi, colour_.a)
{
}

Sample* MatteMaterial::CreateSample(TraceContext& context) const
{
    const Ray& ray = *context.currentRay;
    // hitObject is dereferenced before the ray kind is tested, so the current ray must already
    // have a hit, photon rays included.
    const float opacity = EffectiveOpacityOf(*ray.hitObject);
    if (ray.IsShadow()) {
        if (opacity == 0.0f)
            return Build<CutoutShadowSample>(context, context);
        return Build<MatteMaterialShadowSample>(context, context, opacity);
    }
    if (ray.IsPhoton())
        return nullptr;
    if (opacity == 0.0f)
        return Build<CutoutSample>(context, context);
    return Build<MatteMaterialSample>(context, context, *this, opacity);
}

bool MatteMaterial::IsOpaque(const Intersectable& hit) const { return EffectiveOpacityOf(hit) == 1.0f; }

float MatteMaterial::GetTransparency(const Intersectable& hit) const { return 1.0f - EffectiveOpacityOf(hit); }

SceneChangeInvalidation MatteMaterial::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<MatteMaterial*>(&incoming);
    if (other == nullptr)
        return HandOverTo(incoming);
    bool changed = occlusion_.Exchange(other->occlusion_) != 0;
    // The compound |= evaluates its right side in any case, so both colours are exchanged even
    // after an earlier part has changed.
    changed |= SwapIfChanged(colour_, other->colour_);
    changed |= SwapIfChanged(albedo_, other->albedo_);
    return changed ? SceneChangeInvalidation::SceneChanged : 0;
}

MatteMaterialSample::MatteMaterialSample(const TraceContext& context, const MatteMaterial& material, float opacity)
    : MaterialSample(context), material_(material), opacity_(opacity)
{
}

const OcclusionSettings* MatteMaterialSample::GetSettings(const Material* material) const
{
    // Comparing addresses first spares the dynamic cast when the context holds the sample's own
    // material; a material of another type gives null.
    if (material == &material_)
        return &material_.GetOcclusionSettings();
    const auto* const matte = dynamic_cast<const MatteMaterial*>(material);
    return matte != nullptr ? &matte->GetOcclusionSettings() : nullptr;
}

void MatteMaterialSample::Spawn(TraceContext& context)
{
    // The scope object must live to the end of Spawn, so that occlusion, lights and the
    // continuation are all traced with the hit material as the current one.
    const ScopedHitMaterial material(context, *this);
    TraceOcclusion(context);
    // Nothing here reads the shadows: the colour is asked once the trace is done, and then of
    // the lights above the lighting normal only.
    GatherLights(context, ShadowRayTiming::WithPacket, LightReads::AboveLightingNormal);
    if (opacity_ < 1.0f)
        context.TraceFromSample(this, &behind_);
}

void MatteMaterialSample::ReleaseTo(SampleAllocator& allocator)
{
    ReleaseLightSamples(allocator);
    // An opaque hit never filled this pointer. The children go before the base release, while the
    // members can still be read.
    if (behind_ != nullptr)
        behind_->ReleaseTo(allocator);
    behind_ = nullptr;
    MaterialSample::ReleaseTo(allocator);
}

Colour MatteMaterialSample::GetDirectLight(const SampleContext& context, const Colour& albedo) const
{
    // The normal the lights were gathered for: a point lit from behind is lit through its back.
    const Normal n = GetLightingNormal();
    Colour sum(0.0f, 0.0f, 0.0f, 0.0f);
    ForEachLightSample(context, [&](const Light::SampleBase& sample, const SampleContext& at) {
        const Vector3 l = sample.GetDirection(at);
        if (l.x == 0.0f && l.y == 0.0f && l.z == 0.0f)
            return;
        const float cosine = Dot(l, n);
        // The negated comparison skips NaN along with lights at or below the horizon. The light's
        // colour is asked for only after this test.
        if (!(cosine > 0.0f))
            return;
        const Colour k = sample.GetColour(at);
        sum.r += k.r * albedo.r * cosine;
        sum.g += k.g * albedo.g * cosine;
        sum.b += k.b * albedo.b * cosine;
    });
    return sum;
}

Colour MatteMaterialSample::GetElementColour(const SampleContext& context, int element) const
{
    const SampleContext child = MakeChildContext(context);
    const auto* const fromContext =
        child.material == &material_ ? &material_ : dynamic_cast<const MatteMaterial*>(child.material);
    const MatteMaterial& material = fromContext != nullptr ? *fromContext : material_;

    const Colour& c = material.GetColour();
    Colour direct = GetDirectLight(child, material.GetAlbedo());
    const Colour indirect = GetIndirectDiffuse(c);
    direct = {direct.r + indirect.r, direct.g + indirect.g, direct.b + indirect.b, direct.a};
    const Colour& ambient = GetRenderSettings().GetAmbientColour();
    // Occlusion weakens the ambient term only: strength 0.5 with an occluded fraction of 0.4
    // leaves 0.8 of it.
    const float darkening = 1.0f - material.GetOcclusionSettings().GetStrength() * GetOccludedFraction();
    const float o = opacity_;
    Colour out{(direct.r + c.r * ambient.r * darkening) * o, (direct.g + c.g * ambient.g * darkening) * o,
               (direct.b + c.b * ambient.b * darkening) * o, o};
    if (behind_ == nullptr)
        return out;
    // A background behind adds neither colour nor alpha, so alpha stays equal to the opacity and
    // the uncovered share stays open.
    if (behind_->IsBackground())
        return out;
    const Colour b = CountAndGetElementColour(*behind_, child, element);
    const float through = 1.0f - o;
    out.r += b.r * through;
    out.g += b.g * through;
    out.b += b.b * through;
    // The uncovered shares multiply: opacity 0.25 over a sample with alpha 0.5 leaves 0.5 * 0.75 =
    // 0.375 open, so alpha becomes 0.625.
    out.a = 1.0f - (1.0f - b.a) * through;
    return out;
}

bool MatteMaterialSample::VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent)
{
    const SampleContext child = MakeChildContext(parent);
    // A false result from the visitor ends the walk, so the sample behind is then not visited.
    if (!VisitLightSamples(visitor, child))
        return false;
    return behind_ == nullptr || visitor(*behind_, child);
}

bool MatteMaterialSample::VisitChildren(const SampleVisitor& visitor, const SampleContext& parent)
{
    return VisitChildrenWithPosition(visitor, parent);
}

// MaterialSample is a virtual base, so this most derived class must construct it itself. The cast
// to ProbeRay is unchecked and relies on CreateSample building this sample for shadow rays only.
MatteMaterialShadowSample::MatteMaterialShadowSample(const TraceContext& context, float opacity)
    : MaterialSample(context),
      ShadowMaterial::Sample(context),
      backExit_(static_cast<const ProbeRay&>(*context.currentRay).ignoreOpacity),
      opacity_(opacity)
{
}

void MatteMaterialShadowSample::Spawn(TraceContext& context)
{
    const ScopedHitMaterial material(context, *this);
    bool through = opacity_ < 1.0f;
    if (!through && backExit_) {
        // A ray leaving its point through the back passes the back material of that surface.
        const MaterialSample* const lit = context.NewestMaterialSample();
        if (lit != nullptr && !lit->Has(ShadowSample)) {
            const RayHit surface = lit->GetSurface();
            through = surface.object->GetMaterial(*surface.primitive, false) == GetHitMaterial();
        }
    }
    if (through)
        ContinueShadowRay(context);
}

void MatteMaterialShadowSample::ReleaseTo(SampleAllocator& allocator) { ShadowMaterial::Sample::ReleaseTo(allocator); }

Colour MatteMaterialShadowSample::GetColour(const SampleContext& context) const
{
    // The passed shares multiply along the ray: opacity 0.25 here and 0.5 at a last surface behind
    // let 0.75 * 0.5 = 0.375 through. Full opacity gives black.
    const float through = 1.0f - opacity_;
    if (behind_ == nullptr)
        return {through, through, through, 1.0f};
    const Colour b = CountAndGetColour(*behind_, MakeChildContext(context));
    return {b.r * through, b.g * through, b.b * through, b.a};
}

} // namespace Orvex
