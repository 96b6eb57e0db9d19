/*
 * Draws the sky directions for one shading point, weighs them and tests them with shadow rays. The
 * constructor fills one array in three consecutive runs, from the visibility sampler, from the
 * map's distribution and about the normal, then replaces each entry's own density by that of the
 * mixture. Generate queues the rays, whose results land in the entries. GetIllumination finally
 * divides the radiance by the density and applies the transmission. An entry's index is the sole
 * record of its strategy, so the order of the runs must match the index tests in the mixing loop.
 */
#include "lights/SkyLightSampleContainer.h"

#include "foundation/SampleAllocator.h"
#include "foundation/SampleMappings.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/ShadowRayBatch.h"
#include "lights/SampleConstruction.h"
#include "lights/SkyDirectionPacking.h"
#include "lights/SkyLight.h"
#include "lights/SkyVisibilitySampling.h"
#include "scene/TransformPair.h"

#include <cmath>
#include <memory>
#include <new>

namespace Orvex {

namespace {

constexpr float kInversePiF = 0.31830987f;

// Builds entries start, start + 1, ... of a container from drawn directions.
class EntryWriter {
public:
    EntryWriter(SkyLightSampleContainer& container, const SkyLight& light)
        : container_(container), light_(light)
    {
    }
    // The strategy's entries end at end: later directions are dropped.
    void Begin(std::uint32_t end) { end_ = end; }
    void Write(const Vector3& direction, float pdf, const Colour& colour)
    {
        // next_ runs on from one strategy to the next, so each run starts where the previous one
        // ended and no entry is built twice.
        if (next_ < end_)
            new (&container_.Entry(next_++)) SkyLightSample(light_, container_, PackDirection(direction), pdf, colour);
    }
    // Entries a strategy left unwritten exist but carry nothing.
    void Finish()
    {
        // Fillers keep the indices of the later runs in place and ensure that each entry is a
        // constructed object. Their black colour yields no light even if the mixture later gives
        // them a positive density.
        while (next_ < end_)
            Write({0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f});
    }
    const SkyLight& Light() const { return light_; }

private:
    SkyLightSampleContainer& container_;
    const SkyLight& light_;
    std::uint32_t next_ = 0;
    std::uint32_t end_ = 0;
};

class VisibilitySamplerReceiver final : public SkyVisibilitySampler::SampleReceiver {
public:
    explicit VisibilitySamplerReceiver(EntryWriter& writer) : writer_(writer) {}
    void Receive(const Vector3& direction, float pdf) override
    {
        // The visibility sampler supplies only a direction and a density, so the radiance is
        // looked up here.
        writer_.Write(direction, pdf, writer_.Light().GetRadiance(direction));
    }

private:
    EntryWriter& writer_;
};

class LatLongMapSampleReceiver final : public EnvironmentMapSampler::SampleReceiver {
public:
    explicit LatLongMapSampleReceiver(EntryWriter& writer) : writer_(writer) {}
    void Receive(const EnvironmentMapSampler::Sample& s) override
    {
        // The draw brings the map's colour along, which saves a second lookup; only the light's
        // intensity is still to be applied.
        const float k = writer_.Light().GetIntensity();
        writer_.Write(s.direction, s.pdf, {s.colour.r * k, s.colour.g * k, s.colour.b * k, s.colour.a});
    }

private:
    EntryWriter& writer_;
};

}  // namespace

// The direction is unpacked from the 32-bit form instead of being passed in, so both forms in the
// entry describe exactly the same direction.
SkyLightSample::SkyLightSample(const SkyLight& light, const SkyLightSampleContainer& container,
                               std::uint32_t packedDirection, float pdf, const Colour& colour)
    : colour_(colour), direction_(UnpackDirection(packedDirection)), packed_(packedDirection), pdf_(pdf)
{
    SetLight(&light);
    SetParentContainer(&container);
}

LightIllumination SkyLightSample::GetIllumination(const SampleContext& context) const
{
    const Colour& c = colour_;
    // A cancelled sample (infinite density) or one no strategy could produce gives nothing.
    if (!(pdf_ > 0.0f) || std::isinf(pdf_))
        return {{0.0f, 0.0f, 0.0f, c.a}, {0.0f, 0.0f, 0.0f, c.a}};
    const auto& light = static_cast<const SkyLight&>(*GetLight());
    // Dividing by the density makes up for how often such a direction is drawn: a share of 0.25
    // and a density of 0.5 give a factor of 0.5.
    const float k = GetShare() / pdf_;
    Colour t(1.0f);
    // A sample that is neither blocked nor has a shadow result keeps full transmission. The test
    // is needed because ComputeTransmission treats a missing result as black.
    if (IsBlocked() || GetShadowSample() != nullptr)
        t = light.ComputeTransmission(context, *this);
    return {{t.r * c.r * k, t.g * c.g * k, t.b * c.b * k, c.a}, {c.r * k, c.g * k, c.b * k, c.a}};
}

SkyLightSampleContainer::SkyLightSampleContainer(std::uint16_t n, const Normal& normal, const SkyLight& light,
                                                 TraceContext& context, bool useVisibilitySampling)
    : IndexedSampleContainer(n), light_(light)
{
    SetLight(&light);
    SampleAllocator& allocator = CurrentSampleAllocator(context);
    entries_.Allocate(allocator, n);
    try {
        // The shared pointer keeps the distribution alive until the mixing loop is done with it,
        // even if the light drops its own reference.
        const std::shared_ptr<const EnvironmentMapSampler> sampler = light.GetSampler();
        const SkyVisibilitySamplerMaker maker = GetSkyVisibilitySamplerMaker();
        // Visibility takes about seven eighths and the map the rest: n = 16 gives 14 and 2. Below
        // 8 the division yields 0, so visibility takes all of them. With a map distribution
        // nothing is left for the cosine run, which serves only when there is none.
        const std::uint32_t nV = (useVisibilitySampling && maker != nullptr) ? n - n / 8u : 0u;
        const std::uint32_t nE = sampler ? n - nV : 0u;
        const std::uint32_t nC = n - nE - nV;
        visibilityCount_ = nV;
        mapCount_ = nE;

        std::unique_ptr<SkyVisibilitySampler> visibility;
        EntryWriter writer(*this, light);
        writer.Begin(nV);
        if (nV > 0) {
            // Kept beyond this block because the mixing loop asks it for densities.
            visibility = maker(context, normal);
            VisibilitySamplerReceiver receiver(writer);
            visibility->GenerateSamples(nV, receiver);
        }
        writer.Finish();
        // The end is an index into the whole array, not a count for this run.
        writer.Begin(nV + nE);
        if (nE > 0) {
            LatLongMapSampleReceiver receiver(writer);
            sampler->GenerateSamples(nE, receiver);
        }
        writer.Finish();
        writer.Begin(n);
        const Matrix3x4& toWorld = light.GetWorldTransform().forward;
        RandomGeneratorSobol<2>& sobol = GetWorkerSobol2();
        for (std::uint32_t k = 0; k < nC; ++k) {
            const Vector3 local = SampleCosineDirection(sobol, normal);
            // Packing comes before the radiance lookup, so the colour belongs to the slightly
            // rounded direction that the entry will hold.
            const std::uint32_t packed = PackDirection(TransformDirection(toWorld, local));
            writer.Write(UnpackDirection(packed), Dot(local, normal) * kInversePiF,
                         light.GetRadiance(UnpackDirection(packed)));
        }

        // The balance heuristic's mixture density, (nV pV + nE pE + nC pC) / n, with each
        // sample's own strategy density as drawn.
        const float fn = static_cast<float>(n);
        // For n = 16 with runs of 14 and 2, a direction with pV = 0.2 and pE = 1.0 gets (14 * 0.2
        // + 2 * 1.0) / 16 = 0.3.
        for (std::uint32_t k = 0; k < n; ++k) {
            SkyLightSample& entry = Entry(k);
            const Vector3& d = entry.GetUnpackedDirection();
            const float own = entry.GetPdf();
            // The tests for an empty run also guard the pointers: visibility is null when nV is 0,
            // and sampler may be null when nE is 0.
            const float pV = nV == 0 ? 0.0f : (k < nV ? own : visibility->Pdf(d));
            const float pE = nE == 0 ? 0.0f : (k >= nV && k < nV + nE ? own : sampler->DirectionPdf(d));
            const float pC = nC == 0 ? 0.0f : (k >= nV + nE ? own : std::max(Dot(normal, d), 0.0f) * kInversePiF);
            entry.SetPdf((static_cast<float>(nV) * pV + static_cast<float>(nE) * pE + static_cast<float>(nC) * pC) /
                         fn);
        }
    } catch (...) {
        // A constructor that throws leaves no container on which ReleaseTo could be called, so the
        // blocks must go back here.
        entries_.Release(allocator);
        throw;
    }
}

SkyLightSample& SkyLightSampleContainer::Entry(std::uint32_t i) const { return entries_[i]; }

void SkyLightSampleContainer::ReleaseTo(SampleAllocator& allocator)
{
    // The shadow rays' results belong to the entries they answered.
    ReleaseShadowSamples(allocator);
    entries_.Release(allocator);
    ContainerLightSample::ReleaseTo(allocator);
}

bool SkyLightSampleContainer::Generate(TraceContext& context, const ILitSample& lit)
{
    const Point p = lit.GetPosition();
    const Normal n = lit.GetLightingNormal();
    const std::uint16_t count = GetRequestedCount();
    // Every entry outlives the batch: the rays' owners and result slots are the entries.
    ShadowRayBatch batch(context);
    bool queued = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        SkyLightSample& entry = Entry(i);
        const Vector3& d = entry.GetUnpackedDirection();
        // Directions behind the surface need no ray. The negated comparison also catches NaN,
        // while a direction exactly along the surface is still traced.
        if (!(Dot(n, d) >= 0.0f)) {
            entry.SetBlocked();
            continue;
        }
        ShadowRay ray(p, d, kFloatMax, lit.GetSurface());
        ray.lightFlag = true;
        // The owner and slot tie the ray's result to this entry, which is why entries must not
        // move while rays are queued.
        ray.SetOwner(&entry, entry.GetShadowSampleSlot());
        batch.Add(ray);
        queued = true;
    }
    // Rays still waiting in the batch must be dealt with before the entries are reported as
    // generated.
    batch.Flush();
    // Blocked entries are counted too, so the indices stay unbroken. The return value is false
    // only when no direction needed a ray.
    SetGeneratedCount(count);
    return queued;
}

}  // namespace Orvex
