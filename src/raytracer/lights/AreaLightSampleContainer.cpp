#include "lights/AreaLightSampleContainer.h"

#include "foundation/SampleAllocator.h"
#include "foundation/SampleCounters.h"
#include "foundation/SobolPointTable.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/ShadowRayBatch.h"
#include "lights/AreaLight.h"

namespace Orvex {

AreaLightSampleContainer::AreaLightSampleContainer(std::uint16_t requested, const AreaLight& light,
                                                   const Vector3& toCentre)
    : ContainerLightSample(requested),
      light_(light),
      start_(static_cast<std::uint16_t>(GetWorkerMersenne().NextIndex(0x1ffff))),
      toCentre_(toCentre)
{
    SetLight(&light);
}

void AreaLightSampleContainer::ReleaseTo(SampleAllocator& allocator)
{
    if (memory_ != nullptr) {
        // The sub-samples share one block, but what their shadow rays left on a surface was
        // allocated apart and is the container's to give back.
        for (std::uint16_t i = 0; i < GetGeneratedCount(); ++i)
            if (Sample* const shadow = light_.GetAreaSample(memory_, i)->GetShadowSample())
                shadow->ReleaseTo(allocator);
        allocator.Free(memory_);
    }
    ContainerLightSample::ReleaseTo(allocator);
}

bool AreaLightSampleContainer::VisitShadowSamples(const SampleVisitor& visitor, const SampleContext& parent,
                                                  bool withPosition)
{
    for (std::uint16_t i = 0; i < GetGeneratedCount(); ++i) {
        Sample* const shadow = light_.GetAreaSample(memory_, i)->GetShadowSample();
        if (shadow == nullptr)
            continue;
        SampleContext child = SampleContext::ChildOf(parent);
        if (withPosition)
            child.position = parent.position;
        if (!visitor(*shadow, child))
            return false;
    }
    return true;
}

bool AreaLightSampleContainer::VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent)
{
    return VisitShadowSamples(visitor, parent, true);
}

bool AreaLightSampleContainer::VisitChildren(const SampleVisitor& visitor, const SampleContext& parent)
{
    return VisitShadowSamples(visitor, parent, false);
}

Colour AreaLightSampleContainer::GetColour(const SampleContext& context) const
{
    const std::uint16_t n = GetGeneratedCount();
    if (n == 0)
        return {};
    Colour sum(0.0f);
    VisitSamples(
        [&sum](Sample& sample, const SampleContext& c) {
            sum = sum + CountAndGetColour(sample, c);
            return true;
        },
        context);
    const float share = 1.0f / static_cast<float>(n);
    return {sum.r * share, sum.g * share, sum.b * share, 1.0f};
}

bool AreaLightSampleContainer::Generate(TraceContext& context, const ILitSample& lit)
{
    const Point p = lit.GetPosition();
    const Normal n = lit.GetLightingNormal();
    const Normal facing = lit.GetFacingNormal();
    const Point offsetU = lit.GetOffsetPositionU();
    const Point offsetV = lit.GetOffsetPositionV();
    const Matrix3x4& toWorld = light_.GetWorldTransform().forward;
    const AreaLightImpl& shape = light_.GetShape();

    ShadowRayBatch batch(context);
    const std::uint16_t count = GetRequestedCount();
    if (count != 0)
        memory_ = light_.AllocateSampleMemory(count, context);
    bool queued = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        const Point q = shape.GetRandomPoint(toCentre_, SobolPointPair(start_, i));
        Light::SampleBase* const sample = light_.CreateAreaSample(q, memory_, i);
        sample->SetLight(&light_);
        static_cast<LightSample*>(sample)->SetParentContainer(this);
        const Point w = TransformPoint(toWorld, q);
        const Vector3 d = w - p;
        // A point on the light itself has no direction to test.
        if (!(Dot(n, d) >= 0.0f) || IsZero(d)) {
            sample->SetBlocked();
            continue;
        }
        ShadowRay ray = MakeLightShadowRay(light_, p, d, facing, lit, Length(d));
        ray.neighbours.rayX = {offsetU, w - offsetU};
        ray.neighbours.rayY = {offsetV, w - offsetV};
        ray.SetOwner(sample, sample->GetShadowSampleSlot());
        batch.Add(ray);
        queued = true;
    }
    batch.Flush();
    SetGeneratedCount(count);
    return queued;
}

bool AreaLightSampleContainer::VisitSamples(const SampleVisitor& visitor, const SampleContext& context) const
{
    for (std::uint16_t i = 0; i < GetGeneratedCount(); ++i)
        if (!visitor(*light_.GetAreaSample(memory_, i), context))
            return false;
    return true;
}

} // namespace Orvex
