/*
 * Lets rays pass through surfaces and links what they find into a chain of samples. Spawn or
 * ContinueShadowRay traces the rest of the ray into a single child; the colour, visiting and
 * release functions then forward to that child, with a null child meaning that nothing was found
 * or traced. The photon base at the end stands apart and only tracks the power carried through a
 * bounce.
 */
#include "materials/CutoutSamples.h"

#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "scene/RenderSettings.h"

namespace Orvex {

ShadowRay ContinuationOf(const ShadowRay& ray)
{
    ShadowRay next(ray);
    // Distances are still measured from the old origin: a ray that hit at 5 restarts with
    // minDistance 5.
    next.minDistance = ray.hitDistance;
    next.originObject = ray.hitObject;
    next.originPrimitive = ray.hitPrimitive;
    // The copy still holds the old hit, which must be cleared before the ray is intersected again.
    next.hitObject = nullptr;
    next.hitPrimitive = nullptr;
    next.hitDistance = kRayInfinity;
    next.surfaceParameter = {};
    next.segmentEntry = 0.0f;
    next.segmentExit = kRayInfinity;
    next.blocked = false;
    return next;
}

void CutoutSample::Spawn(TraceContext& context)
{
    if (!MarkSpawned())
        return;
    Ray& ray = *context.currentRay;
    // Ordinary rays are traced by the context, which fills in continuation_; shadow rays are
    // handled below, and other any-hit rays get no continuation.
    if (!ray.IsAnyHit()) {
        const ScopedHitMaterial material(context, *this);
        context.TraceFromSample(this, &continuation_);
        return;
    }
    if (!ray.IsShadow())
        return;
    const ScopedHitMaterial material(context, *this);
    ShadowRay next = ContinuationOf(static_cast<const ShadowRay&>(ray));
    // Intersect records the next hit in the ray, and Trace below turns it into a sample.
    GetTraceServices().Intersect(next);
    // The continuation is shaded as part of this hit, without a generation of its own.
    context.samples.push_back(this);
    // A destructor does the pop so that the stack is restored even if Trace throws.
    struct Pop {
        TraceContext& context;
        ~Pop() { context.samples.pop_back(); }
    } pop{context};
    continuation_ = next.Trace(context);
}

void CutoutSample::ReleaseTo(SampleAllocator& allocator)
{
    if (continuation_ != nullptr)
        continuation_->ReleaseTo(allocator);
    // Cleared so that the child cannot be released a second time through this pointer.
    continuation_ = nullptr;
    MaterialSample::ReleaseTo(allocator);
}

bool CutoutSample::VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent)
{
    return continuation_ == nullptr || visitor(*continuation_, MakeChildContext(parent));
}

bool CutoutSample::VisitChildren(const SampleVisitor& visitor, const SampleContext& parent)
{
    return VisitChildrenWithPosition(visitor, parent);
}

Colour CutoutSample::GetElementColour(const SampleContext& context, int element) const
{
    if (continuation_ == nullptr)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return CountAndGetElementColour(*continuation_, MakeChildContext(context), element);
}

bool CutoutSample::IsBackground() const
{
    if (continuation_ == nullptr)
        return true;
    return continuation_->IsBackground();
}

Colour CutoutShadowSample::GetElementColour(const SampleContext& context, int element) const
{
    if (continuation_ == nullptr)
        return {1.0f, 1.0f, 1.0f, 1.0f};
    return CountAndGetElementColour(*continuation_, MakeChildContext(context), element);
}

void ShadowMaterial::Sample::ReleaseTo(SampleAllocator& allocator)
{
    if (behind_ != nullptr)
        behind_->ReleaseTo(allocator);
    behind_ = nullptr;
    MaterialSample::ReleaseTo(allocator);
}

bool ShadowMaterial::Sample::VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent)
{
    return behind_ == nullptr || visitor(*behind_, MakeChildContext(parent));
}

bool ShadowMaterial::Sample::VisitChildren(const SampleVisitor& visitor, const SampleContext& parent)
{
    return VisitChildrenWithPosition(visitor, parent);
}

void ShadowMaterial::Sample::ContinueShadowRay(TraceContext& context)
{
    const Ray& ray = *context.currentRay;
    // A trace depth whose low byte is 0 wraps the limit to the largest value: no limit.
    const auto traceDepth = static_cast<std::uint32_t>(GetRenderSettings().GetRayDepth()) & 0xFFu;
    // A trace depth of 4 gives 63: a ray at depth 62 still goes on, one at 63 stops.
    const std::uint32_t limit = 16u * traceDepth - 1u;
    if (ray.depth >= limit || !ray.IsShadow())
        return;
    ShadowRay next = ContinuationOf(static_cast<const ShadowRay&>(ray));
    next.SetOwner(this, &behind_);
    context.Trace(next);
}

MaterialPhotonSample::MaterialPhotonSample(const TraceContext& context)
    : MaterialSample(context),
      continuationProbability(static_cast<const PhotonRay&>(*context.currentRay).continuationProbability),
      photon(static_cast<const PhotonRay&>(*context.currentRay).photon)
{
}

void MaterialPhotonSample::UpdatePower(const Colour* previous)
{
    const Colour before = previous != nullptr ? *previous : Colour(1.0f, 1.0f, 1.0f, 1.0f);
    // Dividing by the probability makes up for the photons that end here: 0.5 × 0.8 / 0.5 gives
    // 0.8. The probability must not be 0.
    power = {before.r * colour.r / continuationProbability, before.g * colour.g / continuationProbability,
             before.b * colour.b / continuationProbability, before.a * colour.a / continuationProbability};
}

} // namespace Orvex
