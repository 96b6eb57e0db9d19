/*
 * Holds the samples that one area light contributes at one lit point. Generate places points on
 * the emitter, creates a sample for each in one shared block of memory, and tests them with a
 * batch of shadow rays. GetColour averages the results, and ReleaseTo gives the block back.
 * Entries can be read only after Generate has allocated the block.
 */
#include "lights/AreaLightSampleContainer.h"

#include "foundation/SampleAllocator.h"
#include "foundation/SampleCounters.h"
#include "foundation/SobolPointTable.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/ShadowRayBatch.h"
#include "lights/AreaLight.h"

namespace Orvex {

// The random start gives each container its own stretch of Sobol pairs, so neighbouring points do
// not repeat one pattern; the cast keeps the low 16 bits.
AreaLightSampleContainer::AreaLightSampleContainer(std::uint16_t requested, const AreaLight& light,
                                                   const Vector3& toCentre)
    : IndexedSampleContainer(requested),
      light_(light),
      start_(static_cast<std::uint16_t>(GetWorkerMersenne().NextIndex(0x1ffff))),
      toCentre_(toCentre)
{
    SetLight(&light);
}

Light::SampleBase& AreaLightSampleContainer::Entry(std::uint32_t i) const
{
    return *light_.GetAreaSample(memory_, static_cast<std::uint16_t>(i));
}

void AreaLightSampleContainer::ReleaseTo(SampleAllocator& allocator)
{
    // The block is null when Generate did not run or was asked for no samples. Otherwise the
    // samples' shadow data goes first, while the samples in the block still exist.
    if (memory_ != nullptr) {
        ReleaseShadowSamples(allocator);
        allocator.Free(memory_);
    }
    ContainerLightSample::ReleaseTo(allocator);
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
    // n includes the blocked samples, which is what makes partial shadow: if 4 of 16 samples
    // contribute 1 each, the average is 0.25.
    const float share = 1.0f / static_cast<float>(n);
    return {sum.r * share, sum.g * share, sum.b * share, 1.0f};
}

bool AreaLightSampleContainer::Generate(TraceContext& context, const ILitSample& lit)
{
    const Point p = lit.GetPosition();
    const Normal n = lit.GetLightingNormal();
    const Normal facing = lit.GetFacingNormal();
    const Matrix3x4& toWorld = light_.GetWorldTransform().forward;
    const AreaLightImpl& shape = light_.GetShape();

    ShadowRayBatch batch(context);
    const std::uint16_t count = GetRequestedCount();
    if (count != 0)
        memory_ = light_.AllocateSampleMemory(count, context);
    bool queued = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        // q is in the light's own space; only w, further down, is in world space and comparable
        // with p.
        const Point q = shape.GetRandomPoint(toCentre_, SobolPointPair(start_, i));
        Light::SampleBase* const sample = light_.CreateAreaSample(q, memory_, i);
        sample->SetLight(&light_);
        static_cast<LightSample*>(sample)->SetParentContainer(this);
        const Point w = TransformPoint(toWorld, q);
        const Vector3 d = w - p;
        // A point on the light itself has no direction to test.
        if (!(Dot(n, d) >= 0.0f) || IsZero(d)) {
            // The sample stays in its slot, so the indices have no gaps and it still counts in the
            // average.
            sample->SetBlocked();
            continue;
        }
        ShadowRay ray = MakeLightShadowRay(light_, p, d, facing, lit, Length(d));
        ray.SetOwner(sample, sample->GetShadowSampleSlot());
        batch.Add(ray);
        queued = true;
    }
    batch.Flush();
    SetGeneratedCount(count);
    // False means that no ray was needed: either no samples were requested or each was blocked by
    // the test above.
    return queued;
}

} // namespace Orvex
