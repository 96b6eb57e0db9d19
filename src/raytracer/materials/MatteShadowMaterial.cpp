/*
 * Makes a surface that shows the scene's background and lets shadows and occlusion darken it. An
 * eye ray's hit gets two samples: the background seen along the ray, and a catcher sample that
 * owns it. Spawn gathers occlusion and light samples. GetElementColour then compares the light
 * that arrives with the light that would arrive unshadowed, reduces both to one visibility value
 * and hands it to Shade with the background colour. ReleaseTo gives up the held samples, so colour
 * queries and visits must come before it.
 */
#include "materials/MatteShadowMaterial.h"

#include "foundation/BackgroundSample.h"
#include "foundation/SampleAllocator.h"
#include "foundation/SampleCounters.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "scene/MessageColour.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <new>

namespace Orvex {

namespace {

template <class T, class... Args>
T* Build(TraceContext& context, Args&&... args)
{
    return new (context.GetCurrentAllocator()->Allocate(sizeof(T))) T(std::forward<Args>(args)...);
}

float MeanTimesAlpha(const Colour& c) { return (c.r + c.g + c.b) / 3.0f * c.a; }

} // namespace

// For example, received 1 of 4 gives 0.25; transparency 0.2 lifts it to 1 - 0.75 * 0.8 = 0.4; an
// occlusion darkening of 0.5 leaves 0.2. Zero unshadowed light skips the division and counts as
// fully visible.
float ShadowCatcherVisibility(float received, float unshadowed, float transparency, float occlusionDarkening)
{
    float v = 1.0f;
    if (unshadowed > 0.0f)
        v = std::clamp(received / unshadowed, 0.0f, 1.0f);
    if (transparency != 0.0f)
        v = 1.0f - (1.0f - v) * (1.0f - transparency);
    return v * (1.0f - occlusionDarkening);
}

MatteShadowMaterial::MatteShadowMaterial(const Interface::Materials::MatteShadow& m)
    : OccludedMaterial(OcclusionSettings(1, 1.0f, 1.0f, false)), alphaOne_(m.opaqueAlpha),
      receivesShadows_(m.receiveShadows), shadowAlpha_(m.shadowAlpha), shadowTransparency_(m.shadowTransparency),
      shadowColour_(ToColour(m.shadowColour))
{
}

Sample* MatteShadowMaterial::CreateSample(TraceContext& context) const
{
    const Ray& ray = *context.currentRay;
    if (ray.IsPhoton())
        return nullptr;
    // The catcher makes no sample of its own for a shadow ray: the result of the continued ray
    // takes its place.
    if (ray.IsShadow())
        return context.TraceContinuation();
    // The background sample is built from an EyeRay, so a ray of another type gets no sample here.
    const auto* const eye = dynamic_cast<const EyeRay*>(&ray);
    if (eye == nullptr)
        return nullptr;
    ::BackgroundSample* const background = Build<::BackgroundSample>(context, GetTraceServices().GetBackground(), *eye);
    return Build<MatteShadowMaterialSample>(context, context, *this, *background);
}

SceneChangeInvalidation MatteShadowMaterial::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<MatteShadowMaterial*>(&incoming);
    if (other == nullptr)
        return HandOverTo(incoming);
    bool changed = ExchangeIfDifferent(alphaOne_, other->alphaOne_);
    // Every exchange has to run, and |= does not stop early, so later settings are taken over
    // after an earlier difference too.
    changed |= ExchangeIfDifferent(receivesShadows_, other->receivesShadows_);
    changed |= ExchangeIfDifferent(shadowAlpha_, other->shadowAlpha_);
    changed |= ExchangeIfDifferent(shadowTransparency_, other->shadowTransparency_);
    changed |= ExchangeIfDifferent(shadowColour_, other->shadowColour_);
    return changed ? SceneChangeInvalidation::SceneChanged : 0;
}

Colour MatteShadowMaterial::Shade(const Colour& b, float v) const
{
    // Opaque alpha wins over shadow alpha, and with both off alpha is 0. Visibility 0.25 over a
    // background of 0.8 with a black shadow colour gives 0.2, and shadow alpha then gives 0.75.
    const float alpha = alphaOne_ ? 1.0f : shadowAlpha_ ? 1.0f - v : 0.0f;
    const float shade = 1.0f - v;
    return {b.r * v + shade * shadowColour_.r, b.g * v + shade * shadowColour_.g, b.b * v + shade * shadowColour_.b,
            alpha};
}

MatteShadowMaterialSample::MatteShadowMaterialSample(const TraceContext& context, const MatteShadowMaterial& material,
                                                     ::BackgroundSample& background)
    : MaterialSample(context), material_(material), background_(&background)
{
}

const OcclusionSettings* MatteShadowMaterialSample::GetSettings(const Material* material) const
{
    const auto* const catcher = dynamic_cast<const MatteShadowMaterial*>(material);
    return catcher != nullptr ? &catcher->GetOcclusionSettings() : nullptr;
}

void MatteShadowMaterialSample::Spawn(TraceContext& context)
{
    const ScopedHitMaterial material(context, *this);
    context.facingMode = 2;
    TraceOcclusion(context);
    GatherLights(context);
    MarkSpawned();
}

void MatteShadowMaterialSample::ReleaseTo(SampleAllocator& allocator)
{
    ReleaseLightSamples(allocator);
    if (background_ != nullptr)
        background_->ReleaseTo(allocator);
    background_ = nullptr;
    MaterialSample::ReleaseTo(allocator);
}

Colour MatteShadowMaterialSample::GetElementColour(const SampleContext& context, int element) const
{
    // Element 1 does not depend on the surface: it returns the display exposure as grey with alpha
    // 0.
    if (element == 1) {
        const float g = GetRenderSettings().GetDisplayExposure();
        return {g, g, g, 0.0f};
    }
    const SampleContext child = MakeChildContext(context);
    const auto* const fromContext = dynamic_cast<const MatteShadowMaterial*>(child.material);
    const MatteShadowMaterial& material = fromContext != nullptr ? *fromContext : material_;
    // If the material receives no shadows, both sums stay 0 and the visibility starts at 1, so
    // only occlusion can darken.
    float received = 0.0f;
    float unshadowed = 0.0f;
    if (material.ReceivesShadows()) {
        const Normal n = MaterialSample::GetFacingNormal();
        ForEachLightSample(child, [&](const Light::SampleBase& sample, const SampleContext& at) {
            const float x = Dot(sample.GetDirection(at), n);
            if (!(x > 0.0f))
                return;
            const LightIllumination light = sample.GetIllumination(at);
            // Both sums carry the same cosine weight, so their ratio is a weighted average over
            // the lights: a blocked light at cosine 0.5 and an equal free one at 1 give 1 / 1.5,
            // about 0.67.
            received += MeanTimesAlpha(light.shadowed) * x;
            unshadowed += MeanTimesAlpha(light.unshadowed) * x;
        });
    }
    const OcclusionSettings& occlusion = material.GetOcclusionSettings();
    const float strength = occlusion.GetStrength();
    // With occlusion off, the occluded fraction is not asked for and darkens nothing.
    const float darkening = occlusion.IsEnabled() && strength > 0.0f ? strength * GetOccludedFraction() : 0.0f;
    const float v = ShadowCatcherVisibility(received, unshadowed, material.GetShadowTransparency(), darkening);
    const Colour background = CountAndGetColour(*background_, child);
    return material.Shade(background, v);
}

bool MatteShadowMaterialSample::VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent)
{
    const SampleContext child = MakeChildContext(parent);
    if (!VisitLightSamples(visitor, child))
        return false;
    // The constructor sets background_ from a reference, so it needs no null test until ReleaseTo
    // clears it.
    return visitor(*background_, child);
}

bool MatteShadowMaterialSample::VisitChildren(const SampleVisitor& visitor, const SampleContext& parent)
{
    return VisitChildrenWithPosition(visitor, parent);
}

} // namespace Orvex
