/*
 * Estimates a portal's light at one shading point with two strategies, points aimed at on the
 * opening and directions drawn from the sky. Generate builds a record for each draw in the
 * container's blocks, gives it the combined density of both strategies, and queues a shadow ray
 * where light may arrive. The rays write their results into the records, so these must stay in
 * place until ReleaseTo. GetIllumination later turns the sky's radiance, the density and the
 * shadow result into a colour.
 */
#include "lights/PortalLightSampleContainer.h"

#include "foundation/SampleAllocator.h"
#include "foundation/SampleMappings.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/ShadowRayBatch.h"
#include "lights/PortalLight.h"
#include "lights/SampleConstruction.h"
#include "lights/ShadowableLight.h"
#include "lights/SkyDirectionPacking.h"
#include "lights/SkyLight.h"
#include "scene/TransformPair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace Orvex {

namespace {

constexpr float kInversePiF = 0.31830987f;

// Sky directions are drawn this many at a time into arrays on the stack.
constexpr std::uint32_t kSkyDrawChunk = 256;

// From the sky's distribution, or about the normal without one. Sky directions are world
// directions, as the area half's are.
void GenerateSkyDirections(const EnvironmentMapSampler* sampler, std::uint32_t count, const Normal& normal,
                           std::uint32_t* directions, float* densities)
{
    if (sampler != nullptr) {
        SkylightSampleReceiver receiver(directions, densities, count);
        sampler->GenerateSamples(count, receiver);
        // A sampler that gave fewer draws leaves entries that carry nothing.
        for (std::uint32_t k = receiver.GetCount(); k < count; ++k) {
            // The normal merely gives Generate a valid direction to unpack; the zero density is
            // what keeps the entry dark.
            directions[k] = PackDirection(normal);
            densities[k] = 0.0f;
        }
        return;
    }
    RandomGeneratorSobol<2>& sobol = GetWorkerSobol2();
    for (std::uint32_t k = 0; k < count; ++k) {
        const Vector3 d = SampleCosineDirection(sobol, normal);
        directions[k] = PackDirection(d);
        // The density of a cosine-distributed draw is cosine / pi, so a cosine of 0.5 gives about
        // 0.159.
        densities[k] = Dot(d, normal) * kInversePiF;
    }
}

// The sky strategy's density for a world direction.
float SkyDensity(const EnvironmentMapSampler* sampler, const Normal& normal, const Vector3& w)
{
    // Must match the densities GenerateSkyDirections writes, because Generate mixes the two. The
    // clamp below gives 0 under the horizon, where the cosine draw has no directions.
    if (sampler != nullptr)
        return sampler->DirectionPdf(w);
    return std::max(Dot(normal, w), 0.0f) * kInversePiF;
}

} // namespace

PortalLightSample::PortalLightSample(const PortalLightSampleContainer& container, float density)
    : container_(container), density_(density)
{
    SetLight(&container.GetPortal());
    SetParentContainer(&container);
}

LightIllumination PortalLightSample::GetIllumination(const SampleContext& context) const
{
    const PortalLight& portal = container_.GetPortal();
    const Colour l = container_.GetSky().GetRadiance(GetDirection(context));
    // The negated comparison catches zero, negative and undefined densities before the division;
    // infinity marks a direction that misses the opening or a triangle seen edge-on. The sky's
    // alpha is kept.
    if (!(density_ > 0.0f) || std::isinf(density_))
        return {{0.0f, 0.0f, 0.0f, l.a}, {0.0f, 0.0f, 0.0f, l.a}};
    // A share of 0.25, a density of 0.5 and an intensity of 2 give k = 1.
    const float k = GetShare() / density_ * portal.GetIntensity();
    const Colour& c = portal.GetColour();
    const Colour unshadowed{l.r * k * c.r, l.g * k * c.g, l.b * k * c.b, l.a};
    Colour t(1.0f);
    // Without a block or a shadow result nothing has dimmed the sample, and the transmission stays
    // 1.
    if (IsBlocked() || GetShadowSample() != nullptr)
        t = ComputeLightTransmission(portal, context, *this);
    return {{unshadowed.r * t.r, unshadowed.g * t.g, unshadowed.b * t.b, l.a}, unshadowed};
}

Vector3 PortalAreaLightSample::GetDirection(const SampleContext& context) const
{
    // The point is stored in local space and placed in the world at each evaluation, so the
    // direction follows the context's position, not the one the sample was drawn for.
    const Point w = TransformPoint(container_.GetPortal().GetWorldTransform().forward, point_);
    return Normalise(w - context.position.value_or(Point{}));
}

// An odd count gives the extra sample to the sky: 5 splits into 2 and 3, and 1 into 0 and 1.
PortalLightSampleContainer::PortalLightSampleContainer(std::uint16_t n, const PortalLight& light, const SkyLight& sky)
    : IndexedSampleContainer(n), light_(light), sky_(sky), areaCount_(static_cast<std::uint16_t>(n / 2))
{
    SetLight(&light);
}

PortalLightSample& PortalLightSampleContainer::Entry(std::uint32_t i) const
{
    // With 2 area samples, index 3 is sky record 1. The index isn't checked, and the records exist
    // only after Generate.
    if (i < areaCount_)
        return areaSamples_[i];
    return skySamples_[i - areaCount_];
}

bool PortalLightSampleContainer::Generate(TraceContext& context, const ILitSample& lit)
{
    const Point p = lit.GetPosition();
    const Normal n = lit.GetLightingNormal();
    const Normal facing = lit.GetFacingNormal();
    const std::uint32_t total = GetRequestedCount();
    const std::uint32_t e = areaCount_;
    const std::uint32_t s = total - e;
    const auto fe = static_cast<float>(e);
    const auto fs = static_cast<float>(s);
    const auto fn = static_cast<float>(total);
    SampleAllocator& allocator = CurrentSampleAllocator(context);
    // Blocks are taken for the first fill only; a later call builds its records over the old ones.
    if (GetGeneratedCount() == 0) {
        areaSamples_.Allocate(allocator, e);
        skySamples_.Allocate(allocator, s);
    }
    const std::shared_ptr<const EnvironmentMapSampler> sampler = sky_.GetSampler();
    const Matrix3x4& toWorld = light_.GetWorldTransform().forward;

    // Every record outlives the batch: the rays' owners and result slots are the records.
    ShadowRayBatch batch(context);
    bool queued = false;
    for (std::uint32_t i = 0; i < e; ++i) {
        const SurfacePoint q = light_.RandomOpeningPoint();
        const Point target = TransformPoint(toWorld, q.position);
        const Vector3 v = target - p;
        const float d2 = Dot(v, v);
        const Vector3 w = v / std::sqrt(d2);
        const float pA = light_.AreaDensity(d2, w, q.triangle->GetGeometricNormal());
        const float pS = SkyDensity(sampler.get(), n, w);
        // The balance heuristic as a single density: with 2 samples of each kind, pA = 3 and pS =
        // 1 it is (2 * 3 + 2 * 1) / 4 = 2. Dividing by it weights the sample and normalises it in
        // one step.
        const float density = std::isinf(pA) ? pA : (fe * pA + fs * pS) / fn;
        auto* const sample = new (areaSamples_.Slot(i)) PortalAreaLightSample(*this, density, q.position);
        // Negated so that a target at the shading point itself, whose direction is undefined, is
        // blocked as well. The record is built before this test because each slot up to the
        // generated count must hold a sample.
        if (!(Dot(n, w) >= 0.0f)) {
            sample->SetBlocked();
            continue;
        }
        // On to the sky, past the opening: what stands outside the window shades it too.
        ShadowRay ray = MakeLightShadowRay(light_, p, w, facing, lit, kFloatMax);
        ray.SetOwner(sample, sample->GetShadowSampleSlot());
        batch.Add(ray);
        queued = true;
    }

    std::array<std::uint32_t, kSkyDrawChunk> directions;
    std::array<float, kSkyDrawChunk> densities;
    // 600 sky samples are drawn as 256, 256 and 88.
    for (std::uint32_t first = 0; first < s; first += kSkyDrawChunk) {
        const std::uint32_t count = std::min(kSkyDrawChunk, s - first);
        GenerateSkyDirections(sampler.get(), count, n, directions.data(), densities.data());
        for (std::uint32_t k = 0; k < count; ++k) {
            const Vector3 w = UnpackDirection(directions[k]);
            const float pS = densities[k];
            // Taken for the unpacked direction, the same one the shadow ray follows.
            const float pP = light_.DirectionPdf(p, w);
            // A direction that misses the opening is no light of the portal's, above the
            // horizon or below it; an entry nothing was drawn for carries nothing.
            float density = 0.0f;
            if (pS > 0.0f)
                density = pP > 0.0f ? (fe * pP + fs * pS) / fn : kRayInfinity;
            auto* const sample = new (skySamples_.Slot(first + k)) PortalSkyLightSample(*this, density, w);
            // Normalised because the direction has been through packing. This test comes before
            // the one on density, so directions below the horizon are marked blocked even when
            // they miss the opening.
            if (!(Dot(n, Normalise(w)) >= 0.0f)) {
                sample->SetBlocked();
                continue;
            }
            // Such a sample is black whatever stands in the way, so no ray is spent on it.
            if (!(density > 0.0f) || std::isinf(density))
                continue;
            ShadowRay ray(p, w, kFloatMax, lit.GetSurface());
            ray.lightFlag = true;
            ray.SetOwner(sample, sample->GetShadowSampleSlot());
            batch.Add(ray);
            queued = true;
        }
    }
    // Waiting rays are traced before the samples are counted as generated. The count includes
    // blocked and dark samples, while the result is true only if a ray was queued.
    batch.Flush();
    SetGeneratedCount(static_cast<std::uint16_t>(total));
    return queued;
}

void PortalLightSampleContainer::ReleaseTo(SampleAllocator& allocator)
{
    // The shadow rays' results belong to the samples they answered.
    ReleaseShadowSamples(allocator);
    // The blocks go after the shadow results, which are reached through the records inside them.
    areaSamples_.Release(allocator);
    skySamples_.Release(allocator);
    ContainerLightSample::ReleaseTo(allocator);
}

} // namespace Orvex
