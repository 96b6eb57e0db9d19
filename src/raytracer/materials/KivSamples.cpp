/*
 * Builds the shading, shadow and photon samples of one layered material and turns them into
 * colour. CreateSample picks the sample type from the ray. Spawn then gathers lights and traces
 * reflection and transmission rays into two child lists, and the colour methods combine those
 * children later. Spawn must therefore run before colours are asked for, and the two phases share
 * the child lists, the spread angle and the roulette flag. Spawning and shading both take their
 * split of energy from GetReflectance and the transparency slot, so a change to one side must be
 * matched on the other. Shadow samples multiply transmittances along the ray instead.
 */
#include "materials/KivSamples.h"

#include "lights/PhotonSampleAllocator.h"
#include "materials/KivPhotonSample.h"

#include "foundation/BackgroundSample.h"
#include "foundation/Blackbody.h"
#include "foundation/RayPacket4.h"
#include "foundation/SampleAllocator.h"
#include "foundation/SampleCounters.h"
#include "foundation/SampleMappings.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/Intersectable.h"
#include "geometry/Primitive.h"
#include "geometry/SpaceTransforms.h"
#include "scene/RenderSettings.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Orvex {

namespace {

constexpr float kInversePi = 0.31830987f;
// Path or shading weights at or below this are treated as nothing: no rays are spawned for them
// and no children are evaluated.
constexpr float kThreshold = 1e-5f;

Vector3 WorldTangent(const MaterialSample& sample, unsigned channel)
{
    const RayHit hit = sample.GetSurface();
    return TransformDirection(hit.object->GetTransform().forward,
                              hit.primitive->GetTangent(sample.GetSurfaceParameter(), channel));
}

// A zero length, and a NaN one too, fails the comparison and yields the fallback, so there is no
// division by zero.
Vector3 NormalisedOr(const Vector3& v, const Vector3& fallback)
{
    const float l = Length(v);
    return l > 0.0f ? v / l : fallback;
}

// The frame and width of a glossy layer's micro-normals.
struct GlossyLobe {
    Normal Nr;
    Vector3 T;
    Vector3 B;
    float spreadU;
    float spreadV;
    float rotation;
};

// Reflection and transmission both build their lobe here, so the two layers share one glossiness
// and one anisotropy.
GlossyLobe MakeLobe(const KivShadingSample& sample, const KIVShaderMaterial& material)
{
    const KivParameters& p = material.Parameters();
    GlossyLobe lobe{};
    lobe.Nr = sample.GetBumpedNormal(true);
    // The frame has to face the side that was hit, so the normal is turned before the bitangent is
    // derived from it.
    if (sample.Has(MaterialSample::BackSide))
        lobe.Nr = -lobe.Nr;
    const Vector3 t = WorldTangent(sample, 1);
    // A surface without a usable tangent gives a zero vector here; a fixed axis then keeps the
    // frame finite.
    lobe.T = NormalisedOr(t, Vector3{1.0f, 0.0f, 0.0f});
    lobe.B = NormalisedOr(Cross(lobe.Nr, lobe.T), Vector3{0.0f, 1.0f, 0.0f});
    const float g = material.GetScalarParameter(KivSlot::ReflectionGlossiness, p.reflectionGlossiness,
                                                MaterialShadingContext(sample));
    // Glossiness 1 gives width 0, a perfect mirror; 0.6 gives 0.4 × 0.25 = 0.1. The cap keeps a
    // map value above 1 from producing a negative width.
    lobe.spreadU = (1.0f - std::min(g, 1.0f)) * 0.25f;
    // The exponents matter only as a ratio: with spreadU 0.1 and exponents 20 and 10, spreadV is
    // 0.2.
    lobe.spreadV = lobe.spreadU * p.specularExponentU / p.specularExponentV;
    lobe.rotation = p.anisotropyRotation;
    return lobe;
}

DiscDirectionSampler MakeSampler(RandomNumberGenerator& generator, const GlossyLobe& lobe)
{
    return DiscDirectionSampler(generator, lobe.Nr, lobe.T, lobe.B, lobe.spreadU, lobe.spreadV, lobe.rotation);
}

// A micro-normal whose mirror direction stays on the geometric side the ray came from.
Normal SampleMicroNormal(const DiscDirectionSampler& sampler, Normal ng, const Vector3& d)
{
    // The normal is a by-value copy, so turning it towards the incoming ray leaves the caller's
    // normal as it was.
    if (Dot(ng, d) > 0.0f)
        ng = -ng;
    Normal h = SampleDiscDirection(sampler);
    // There are at most eight draws, the first one included. The eighth is kept even if it mirrors
    // below the surface, so the loop always ends and callers cannot rely on the side.
    for (int attempt = 1; attempt < 8 && Dot(Reflect(d, h), ng) < 0.0f; ++attempt)
        h = SampleDiscDirection(sampler);
    return h;
}

// Secondary rays of one spawn, traced four at a time and the rest one by one.
template <class R>
class SecondaryRayBatch {
public:
    explicit SecondaryRayBatch(TraceContext& context) : context_(context) {}
    // Up to three rays may still be waiting when the batch goes out of scope; tracing them here
    // means that callers need no final call.
    ~SecondaryRayBatch() { Flush(); }
    // The slots hold live rays, so a copied batch would trace and destroy the same rays twice.
    SecondaryRayBatch(const SecondaryRayBatch&) = delete;
    SecondaryRayBatch& operator=(const SecondaryRayBatch&) = delete;

    // The ray is copied into a slot, so a temporary may be passed. Tracing may happen several
    // calls later or in the destructor, so owner and entry must stay valid until then.
    void Add(const R& ray, Sample* owner, Sample** entry)
    {
        R* const queued = new (&storage_[count_]) R(ray);
        queued->SetOwner(owner, entry);
        if (++count_ < 4)
            return;
        // The packet works on the queued rays in place, so they are destroyed after it has been
        // traced. Seven added rays make one packet and leave three for Flush.
        RayPacket4 packet(At(0), At(1), At(2), At(3), true);
        context_.TracePacket(packet);
        Destroy();
    }

    void Flush()
    {
        for (std::uint8_t i = 0; i < count_; ++i)
            context_.Trace(*At(i));
        Destroy();
    }

private:
    // The slots are raw bytes, and launder is what makes the cast pointer refer to the ray
    // constructed there.
    R* At(std::uint8_t i) { return std::launder(reinterpret_cast<R*>(&storage_[i])); }
    // Ends the rays' lifetimes without freeing storage; resetting the count lets the same four
    // slots be filled again.
    void Destroy()
    {
        for (std::uint8_t i = 0; i < count_; ++i)
            At(i)->~R();
        count_ = 0;
    }

    // Raw storage with the ray's size and alignment, so R needs no default constructor and no ray
    // exists before Add.
    struct alignas(R) Slot {
        unsigned char bytes[sizeof(R)];
    };
    TraceContext& context_;
    Slot storage_[4];
    std::uint8_t count_ = 0;
};

// The object lives in the context's current allocator, so it must be given back through ReleaseTo
// and not with delete.
template <class T, class... Args>
T* Build(TraceContext& context, Args&&... args)
{
    return new (context.GetCurrentAllocator()->Allocate(sizeof(T))) T(std::forward<Args>(args)...);
}

// Alpha is left alone, so sums keep the alpha they were started with.
void AddScaled(Colour& sum, const Colour& c, float r, float g, float b)
{
    sum.r += c.r * r;
    sum.g += c.g * g;
    sum.b += c.b * b;
}

} // namespace

// Overwrites the list without releasing an earlier one, so call it on an empty list. The entries
// are zeroed because a ray may leave its entry unset, and readers take null to mean no child.
void KivChildren::Allocate(SampleAllocator& allocator, std::uint16_t n)
{
    entries = static_cast<Orvex::Sample**>(allocator.Allocate(sizeof(Orvex::Sample*) * n));
    std::memset(static_cast<void*>(entries), 0, sizeof(Orvex::Sample*) * n);
    count = n;
}

// The allocator must be the one the list came from. Clearing the pointer makes a second call do
// nothing.
void KivChildren::Release(SampleAllocator& allocator)
{
    if (entries == nullptr)
        return;
    for (std::uint16_t i = 0; i < count; ++i)
        if (entries[i] != nullptr)
            entries[i]->ReleaseTo(allocator);
    allocator.Free(entries);
    entries = nullptr;
    count = 0;
}

// Stops at the first child for which the visitor returns false and passes that on, so a caller can
// end the whole traversal.
bool KivChildren::Visit(const SampleVisitor& visitor, const SampleContext& context) const
{
    for (std::uint16_t i = 0; i < count; ++i)
        if (entries[i] != nullptr && !visitor(*entries[i], context))
            return false;
    return true;
}

// The view vector points back along the ray. A zero direction falls back to itself and gives a
// zero view, not NaN.
KivSampleBase::KivSampleBase(const KIVShaderMaterial& material, const Vector3& rayDirection)
    : view(-NormalisedOr(rayDirection, rayDirection)), material_(material)
{
}

// Reflective bump and ordinary bump are separate slots, and neither stands in for the other:
// without an active map in the chosen slot the shading normal is returned.
Normal KivSampleBase::GetBumpedNormal(bool reflective) const
{
    const MaterialSample& sample = GetMaterialSample();
    const MapSlot slot = material_.GetMap(reflective ? KivSlot::ReflectiveBump : KivSlot::Bump);
    const Normal n = sample.GetWorldShadingNormal();
    if (slot.map == nullptr || slot.amount == 0.0f)
        return n;
    const Vector3 g = slot.map->GetGradient(MaterialShadingContext(sample), slot.amount);
    const auto channel = static_cast<unsigned>(slot.map->GetMapCommon().channel);
    const Vector3 t = WorldTangent(sample, channel);
    const Vector3 b = Cross(n, t);
    // The gradient is read in the tangent frame with z along the normal, so (0, 0, 1) gives n
    // back. If the sum cancels to zero, n is used.
    return NormalisedOr(g.x * t + g.y * b + g.z * n, n);
}

// Called while spawning and again while shading. It works from the reflective bump normal, so it
// may see a different cosine from the lit base, which uses the ordinary bump.
float KivSampleBase::GetReflectance() const
{
    const MaterialSample& sample = GetMaterialSample();
    const KivParameters& p = material_.Parameters();
    const float cosV = std::fabs(Dot(GetBumpedNormal(true), view));
    float rho;
    if (p.customReflectivity) {
        // A linear blend over the cosine: facing 0.2, glancing 0.8 and cosine 0.25 give 0.2 + 0.75
        // × 0.6 = 0.65.
        rho = p.facingReflectivity + (1.0f - cosV) * (p.glancingReflectivity - p.facingReflectivity);
    } else {
        const KivMapTable table = material_.EvaluateMapTable(MaterialShadingContext(sample));
        const float index = MapTableScalar(table, KivSlot::Ior, p.ior);
        const float outside = MapTableScalar(table, KivSlot::OutsideIor, p.outsideIor);
        // The indices swap only for a hit from within a solid, transparent body. A thin wall has
        // no interior, and an opaque one is treated as seen from outside.
        const bool fromBody = sample.Has(MaterialSample::Inside) && !p.thinWall &&
                              MapTableScalar(table, KivSlot::Transparency, p.transparency) != 0.0f;
        rho = fromBody ? FresnelDielectric(cosV, index, outside) : FresnelDielectric(cosV, outside, index);
    }
    // The clamp keeps 1 - rho within 0 to 1, which the transmission and base shares depend on.
    return std::clamp(rho * p.reflectivity, 0.0f, 1.0f);
}

KivShadingSample::KivShadingSample(const TraceContext& context, const KIVShaderMaterial& material)
    : MaterialSample(context),
      KivSampleBase(material, context.currentRay->direction),
      rayDepth_(context.currentRay->GetDepth())
{
    // A thin wall encloses nothing, so it is not marked as the boundary of a volume.
    if (!material.Parameters().thinWall)
        Set(BoundsVolume);
}

// A null material or one of another type fails the cast, and this sample's own settings are used.
const OcclusionSettings* KivShadingSample::GetSettings(const Material* material) const
{
    const auto* const kiv = dynamic_cast<const KIVShaderMaterial*>(material);
    return kiv != nullptr ? &kiv->GetOcclusionSettings() : &material_.GetOcclusionSettings();
}

Normal KivShadingSample::GetLightingNormal() const
{
    const Normal n = GetBumpedNormal(false);
    return IsBackLit() ? -n : n;
}

std::uint16_t KivShadingSample::GetGlossySampleCount(const TraceContext& context) const
{
    const KivParameters& p = material_.Parameters();
    // A perfect mirror would send each ray the same way, so one is enough, unless an active map
    // may lower the glossiness.
    if (p.reflectionGlossiness == 1.0f && !material_.HasActiveMap(KivSlot::ReflectionGlossiness))
        return 1;
    // Clamped before anything is sized by it: 65,536 would wrap to an empty list.
    const float wanted = static_cast<float>(p.glossySamples) * GetRenderSettings().GetGlossySamplesMultiplier();
    // NaN must be caught before the clamp, which would let it through. A request for 40,000 with a
    // multiplier of 2 becomes 65,535.
    const float n = std::clamp(std::trunc(std::isnan(wanted) ? 1.0f : wanted), 1.0f, 65535.0f);
    // Faint paths get fewer rays: 16 samples at weight 0.3 give 4, and at 0.05 the result 0.8 is
    // raised to 1. A weight above 1 cannot raise the count beyond n.
    const float m = std::trunc(n * context.pathWeight);
    return static_cast<std::uint16_t>(m < 1.0f ? 1.0f : std::min(m, n));
}

void KivShadingSample::Spawn(TraceContext& context)
{
    // Spawning runs once per sample; a repeated call would otherwise trace and allocate again.
    if (!MarkSpawned())
        return;
    const ScopedHitMaterial hitMaterial(context, *this);
    // Russian roulette for faint paths: about half stop here, and GetElementColour doubles by the
    // flag, since 0.5 × 2 = 1. The flag is set before the draw, so it marks each sample that took
    // part, not just those that go on.
    if (context.pathWeight < 0.01f) {
        survivedRoulette_ = true;
        if (!GetWorkerMersenne().Chance(0.5f))
            return;
    }
    if (material_.HasLitBase())
        TraceOcclusion(context);
    const float t = material_.GetScalarParameter(KivSlot::Transparency, material_.Parameters().transparency,
                                                 MaterialShadingContext(*this));
    // The lit base gets what transparency leaves over: transparency 0.25 at path weight 0.4
    // gathers lights at weight 0.3.
    const float d = 1.0f - t;
    if (d * context.pathWeight > kThreshold) {
        // The result is kept in a named local so that it lives until GatherLights has returned; an
        // unnamed one would be destroyed at once.
        const auto weight = context.ScaleWeight(d);
        GatherLights(context);
    }
    context.facingMode = 2;
    SpawnSecondary(context);
}

// Each branch is skipped if its list is already filled, so a further call adds what is absent
// without replacing children.
void KivShadingSample::SpawnSecondary(TraceContext& context)
{
    const float a = context.pathWeight;
    const float rho = GetReflectance();
    const float t = material_.GetScalarParameter(KivSlot::Transparency, material_.Parameters().transparency,
                                                 MaterialShadingContext(*this));
    if (reflectionChildren.Empty() && rho * a > kThreshold)
        SpawnReflection(context, rho);
    if (!transmissionChildren.Empty())
        return;
    // Transmission gets the part that is not reflected: transparency 0.8 and reflectance 0.25 give
    // 0.6. GetElementColour weights the children by the same product.
    const float b = t * (1.0f - rho);
    if (b * a > kThreshold)
        SpawnTransmission(context, b);
}

void KivShadingSample::SpawnReflection(TraceContext& context, float rho)
{
    // The root lets weak reflections keep more rays and depth: reflectance 0.04 gives weight 0.2.
    // This only steers the tracing, as the colour is scaled by the reflectance itself when
    // shading.
    const auto reflected = context.ScaleWeight(std::min(std::sqrt(rho), 1.0f));
    // The count depends on the path weight, so it has to be taken after the scaling above and
    // before the weight is divided among the rays. Inside a body a single ray is used.
    const std::uint16_t n = Has(Inside) ? 1 : GetGlossySampleCount(context);
    const auto share = context.ScaleWeight(1.0f / static_cast<float>(n));
    reflectionChildren.Allocate(*context.GetCurrentAllocator(), n);

    const GlossyLobe lobe = MakeLobe(*this, material_);
    const DiscDirectionSampler main = MakeSampler(GetWorkerSobol1(), lobe);
    // The cast is unchecked. It relies on CreateSample giving shadow and photon rays other sample
    // types.
    const auto& ray = static_cast<const EyeRay&>(*context.currentRay);
    const Vector3 d = ray.direction;
    const Normal ng = GetGeometricNormal();

    if (ray.GetDepth() >= material_.ReflectionDepthLimit()) {
        // Too deep to trace: the reflection sees only the background.
        const Background& background = GetTraceServices().GetBackground();
        for (std::uint16_t i = 0; i < n; ++i) {
            // Each ray gets a fresh copy of the geometric normal, so nothing done to it by one ray
            // carries over to the next.
            Normal g = ng;
            const ReflectionRay mirrored(ray, SampleDiscDirection(main), g);
            reflectionChildren.entries[i] = CreateBackgroundSample(background, mirrored, context);
        }
        return;
    }
    // The differentials draw from a different generator, so they use up none of the main
    // directions' sequence.
    const DiscDirectionSampler differential = MakeSampler(GetWorkerMersenne(), lobe);
    Normal dx;
    Normal dy;
    ComputeShadingDerivatives(ray, dx, dy);
    // Declared after the weight objects and so destroyed before them: the leftover rays are still
    // traced at the scaled weight.
    SecondaryRayBatch<ReflectionRay> batch(context);
    for (std::uint16_t i = 0; i < n; ++i) {
        const Normal m = SampleMicroNormal(main, ng, d);
        // The neighbouring rays get their own micro-normals, shifted by the change of the shading
        // normal, so their footprint grows with the lobe as well as with curvature.
        const Normal mx = SampleMicroNormal(differential, ng, d) + dx;
        const Normal my = SampleMicroNormal(differential, ng, d) + dy;
        Normal g = ng;
        batch.Add(ReflectionRay(ray, m, mx, my, g), this, &reflectionChildren.entries[i]);
    }
}

// Traces the refracted rays and records how far they fan out. On the early returns the list stays
// empty, and shading then adds no transmission.
void KivShadingSample::SpawnTransmission(TraceContext& context, float b)
{
    const KivParameters& p = material_.Parameters();
    const bool clear = p.transparency >= 1.0f && !material_.HasActiveMap(KivSlot::Transparency);
    if (!clear && !(material_.GetScalarParameter(KivSlot::Transparency, p.transparency, MaterialShadingContext(*this)) >
                    kThreshold))
        return;
    // The ratio is the index on the ray's side over the one beyond. With 1.5 against 1 it is 0.667
    // on entry and 1.5 on exit; a thin wall always gives 1, so the ray does not bend.
    const float eta = p.thinWall ? 1.0f : Has(Inside) ? p.ior / p.outsideIor : p.outsideIor / p.ior;
    const auto& ray = static_cast<const EyeRay&>(*context.currentRay);
    if (ray.GetDepth() >= material_.RefractionDepthLimit())
        return;

    const GlossyLobe lobe = MakeLobe(*this, material_);
    const DiscDirectionSampler main = MakeSampler(GetWorkerSobol1(), lobe);
    const DiscDirectionSampler differential = MakeSampler(GetWorkerMersenne(), lobe);
    const Vector3 d = ray.direction;
    Normal dx;
    Normal dy;
    ComputeShadingDerivatives(ray, dx, dy);
    const Normal ng = GetGeometricNormal();

    const auto transmitted = context.ScaleWeight(b);
    // More than one ray is used only on entry into a denser body; thin walls, exits and equal
    // indices get one. As with reflection, the count is taken after the weight is scaled.
    const std::uint16_t n = eta < 1.0f && !Has(Inside) ? GetGlossySampleCount(context) : 1;
    const auto share = context.ScaleWeight(1.0f / static_cast<float>(n));
    transmissionChildren.Allocate(*context.GetCurrentAllocator(), n);

    SampleAllocator& allocator = *context.GetCurrentAllocator();
    // One more than the rays for the unbent direction added to a single ray.
    auto* const directions = static_cast<Vector3*>(allocator.Allocate(sizeof(Vector3) * (n + 1u)));
    // Counts directions, not entries: it falls behind i when a ray is totally reflected.
    std::uint32_t recorded = 0;
    {
        // The inner block ends the batch, so the leftover rays are traced before the direction
        // array is freed.
        SecondaryRayBatch<TransmissionRay> batch(context);
        for (std::uint16_t i = 0; i < n; ++i) {
            const Normal m = SampleMicroNormal(main, ng, d);
            const Normal mx = SampleMicroNormal(differential, ng, d) + dx;
            const Normal my = SampleMicroNormal(differential, ng, d) + dy;
            const float c = Dot(m, d);
            // The expression is the squared cosine of the refracted ray. At ratio 1.5 a cosine of
            // -0.6 gives 1 - 2.25 × 0.64 = -0.44, so no ray passes; -0.8 gives 0.19 and one does.
            if (1.0f - eta * eta * (1.0f - c * c) < 0.0f)
                continue; // total internal reflection: the entry stays empty
            Normal g = ng;
            const TransmissionRay refracted(ray, m, mx, my, g, eta);
            directions[recorded++] = Normalise(refracted.direction);
            batch.Add(refracted, this, &transmissionChildren.entries[i]);
        }
        // One direction alone would have spread 0, so the refraction about the lobe's central
        // normal is added for comparison. With ratio 1 and e = -0.8, f is 0.64, the bracket
        // cancels and the direction stays d.
        if (recorded == 1) {
            const float e = Dot(d, lobe.Nr);
            const float f = 1.0f - eta * eta * (1.0f - e * e);
            if (f >= 0.0f)
                directions[recorded++] = Normalise(eta * d - (eta * e + std::sqrt(f)) * lobe.Nr);
        }
        Vector3 sum{};
        for (std::uint32_t i = 0; i < recorded; ++i)
            sum += directions[i];
        float smallest = 1.0f;
        if (recorded > 0) {
            // Opposed directions could sum to zero; the first one then serves as the axis.
            const Vector3 mean = NormalisedOr(sum, directions[0]);
            for (std::uint32_t i = 0; i < recorded; ++i)
                smallest = std::min(smallest, Dot(mean, directions[i]));
        }
        // The angle from the mean to the farthest direction, half the width of the fan. The clamp
        // keeps a rounded cosine just above 1 from making acos return NaN, and with nothing
        // recorded the angle is 0.
        spreadAngle_ = std::acos(std::clamp(smallest, -1.0f, 1.0f));
    }
    allocator.Free(directions);
}

// The lists are members of this object, so they are released before the base class releases the
// rest.
void KivShadingSample::ReleaseTo(SampleAllocator& allocator)
{
    ReleaseLightSamples(allocator);
    reflectionChildren.Release(allocator);
    transmissionChildren.Release(allocator);
    MaterialSample::ReleaseTo(allocator);
}

bool KivShadingSample::VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent)
{
    const SampleContext child = MakeChildContext(parent);
    // The chain stops at the first part that returns false, so the later lists are not visited
    // once a visitor has asked to end.
    return VisitLightSamples(visitor, child) && transmissionChildren.Visit(visitor, child) &&
           reflectionChildren.Visit(visitor, child);
}

bool KivShadingSample::VisitChildren(const SampleVisitor& visitor, const SampleContext& parent)
{
    return VisitChildrenWithPosition(visitor, parent);
}

// The first child's distance stands for the whole list. Inside the body the reflected ray is the
// one that crosses it, outside the transmitted one. With no child, or one without a world
// position, nothing is absorbed.
Colour KivShadingSample::GetAbsorption(const SampleContext&) const
{
    const KivChildren& list = Has(Inside) ? reflectionChildren : transmissionChildren;
    const auto* const child = dynamic_cast<const WorldSpaceSample*>(list.First());
    if (child == nullptr)
        return {1.0f, 1.0f, 1.0f, 1.0f};
    return material_.GetAbsorption(*this, child->GetDistanceTo(GetPosition()));
}

Colour KivShadingSample::GetLitColour(const SampleContext& context, const KivBrdfRecord& record,
                                      const KivMapTable& table) const
{
    // Without children there is no reflection layer to make room for, so the base is not dimmed by
    // the reflectance.
    const float a = HasChildren() ? GetReflectance() : 0.0f;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    AddColourForLightFunctor direct(&record, sum, KivAllTerms, false);
    ForEachLightSample(context, direct);
    // The sums are incomplete before this. Of 11 lights that pass into the groups, eight are added
    // on the way and the last three here.
    direct.Flush();
    const Colour indirect = GetIndirectDiffuse(record.diffuseColour, record.diffuseWeight);
    sum[0] += indirect.r;
    sum[1] += indirect.g;
    sum[2] += indirect.b;
    const float s = material_.GetOcclusionSettings().GetStrength();
    float k = 1.0f;
    // Occlusion dims direct and indirect light alike: strength 0.5 with 0.4 occluded leaves 0.8.
    if (s > 0.0f)
        k = 1.0f - s * GetOccludedFraction();
    // The three layers share one unit of energy: reflectance 0.2 and transparency 0.5 give 0.2
    // reflected, 0.4 transmitted and 0.4 for the base.
    k *= (1.0f - a) * (1.0f - MapTableScalar(table, KivSlot::Transparency, material_.Parameters().transparency));
    return {sum[0] * k, sum[1] * k, sum[2] * k, 1.0f};
}

Colour KivShadingSample::EvaluateReflectionChild(const Orvex::Sample& child, const SampleContext& context, float v,
                                                 const Colour& tint) const
{
    SampleContext copy = context;
    // An environment map already in the context takes precedence, then the material's own, then
    // the general reflection map.
    if (copy.environmentMap == nullptr) {
        const MapSlot own = material_.GetMap(KivSlot::Environment);
        copy.environmentMap = own.map != nullptr ? own.map : GetReflectionEnvironmentMap();
    }
    // The child sees the reduced weight, so deeper layers can drop out by the threshold; the
    // colour itself is scaled separately below.
    copy.weight *= v;
    Colour c = CountAndGetElementColour(child, copy, 0);
    c = {c.r * tint.r * v, c.g * tint.g * v, c.b * tint.b * v, c.a};
    // From inside, the reflected path runs through the body and is attenuated over its length.
    if (Has(Inside)) {
        const Colour absorbed = GetAbsorption(context);
        c = {c.r * absorbed.r, c.g * absorbed.g, c.b * absorbed.b, c.a};
    }
    return c;
}

Colour KivShadingSample::GetElementColour(const SampleContext& parent, int element) const
{
    const SampleContext context = MakeChildContext(parent);
    const KIVShaderMaterial& material = material_;
    const KivParameters& p = material.Parameters();
    const KivMapTable table = material.EvaluateMapTable(MaterialShadingContext(*this));
    Normal n = GetBumpedNormal(false);
    if (Has(BackSide))
        n = -n;
    // Rounding can push the cosine of two unit vectors slightly above 1, hence the cap.
    const float cosR = std::min(std::fabs(Dot(n, view)), 1.0f);
    Colour R = MapTableColour(table, KivSlot::ReflectionColour, p.reflectionColour);
    // Negative channels would subtract light from the reflection, so they are cut to 0.
    R = {std::max(R.r, 0.0f), std::max(R.g, 0.0f), std::max(R.b, 0.0f), R.a};
    // Makes up for the samples that roulette stopped in Spawn.
    const float k = survivedRoulette_ ? 2.0f : 1.0f;

    Colour out{0.0f, 0.0f, 0.0f, 1.0f};
    if (material.HasLitBase()) {
        const KivBrdfRecord record = KivBrdfRecord::Build(n, view, cosR, material, table, context.extraValue);
        AddScaled(out, GetLitColour(context, record, table), k, k, k);
    }
    const float v = HasChildren() ? GetReflectance() : 0.0f;
    const float w = context.weight;
    const float t = MapTableScalar(table, KivSlot::Transparency, p.transparency);

    if (w * (1.0f - v) * t > kThreshold && !transmissionChildren.Empty()) {
        SampleContext through = SampleContext::ChildOf(context);
        through.position = context.position;
        through.material = context.material;
        // A footprint already in the context is kept. Otherwise the full fan is given as a
        // fraction of pi: a spread angle of 0.1 becomes about 0.064.
        if (!through.footprint)
            through.footprint = spreadAngle_ * 2.0f * kInversePi;
        const Colour absorbed = GetAbsorption(context);
        // Empty entries count in the divisor, so the share of a totally reflected ray is lost and
        // not handed to the others. With v = 0.2, t = 0.5, k = 1 and four entries each child gets
        // 0.1.
        const float share = (1.0f - v) * t * k / static_cast<float>(transmissionChildren.count);
        for (std::uint16_t i = 0; i < transmissionChildren.count; ++i) {
            const Orvex::Sample* const child = transmissionChildren.entries[i];
            if (child == nullptr)
                continue;
            const Colour c = CountAndGetElementColour(*child, through, element);
            AddScaled(out, c, absorbed.r * share, absorbed.g * share, absorbed.b * share);
        }
    }
    // A sample may hold transmission children only (it spawned at a lower weight than it is
    // shaded with); then its reflection layer adds nothing.
    if (w * v > kThreshold && !reflectionChildren.Empty()) {
        Colour sum{0.0f, 0.0f, 0.0f, 1.0f};
        for (std::uint16_t i = 0; i < reflectionChildren.count; ++i)
            if (const Orvex::Sample* const child = reflectionChildren.entries[i])
                AddScaled(sum, EvaluateReflectionChild(*child, context, v, R), k, k, k);
        // Here too the divisor is the full list; the reflectance was already applied to each
        // child.
        const float inverse = 1.0f / static_cast<float>(reflectionChildren.count);
        AddScaled(out, sum, inverse, inverse, inverse);
    }
    // The glow depends on no spawned ray, so neither the roulette factor nor the layer shares
    // scale it.
    if (rayDepth_ == 0 || p.visibleInReflections) {
        const float intensity = MapTableScalar(table, KivSlot::Luminance, p.luminance);
        if (intensity > 0.0f) {
            const Colour tint = MapTableColour(table, KivSlot::FilterColour, p.filterColour);
            AddScaled(out, BlackbodyColour(p.colourTemperature, intensity * 1.17f), tint.r, tint.g, tint.b);
        }
    }
    out.a = 1.0f;
    return out;
}

// The cast needs a probe ray, which holds because CreateSample builds this type for shadow rays
// alone. That ray's ignoreOpacity flag is what marks a start inside a body.
KivShadowSample::KivShadowSample(const TraceContext& context, const KIVShaderMaterial& material)
    : MaterialSample(context),
      ShadowMaterial::Sample(context),
      KivSampleBase(material, context.currentRay->direction),
      startsInside_(static_cast<const ProbeRay&>(*context.currentRay).ignoreOpacity)
{
}

// True when a shadow ray that started inside leaves through the same material it was shaded on. A
// shadow sample as origin is refused, so this applies to the first surface after the shaded point
// and not to later ones.
bool KivShadowSample::IsSameVolumeExit(const MaterialSample* origin) const
{
    if (!startsInside_ || origin == nullptr || dynamic_cast<const ShadowMaterial::Sample*>(origin) != nullptr)
        return false;
    const RayHit arrival = GetSurface();
    const RayHit left = origin->GetSurface();
    // startsInside_ is true by now, so both surfaces are asked for the material with the same
    // false argument.
    return arrival.object->GetMaterial(*arrival.primitive, !startsInside_) ==
           left.object->GetMaterial(*left.primitive, false);
}

void KivShadowSample::Spawn(TraceContext& context)
{
    if (!MarkSpawned())
        return;
    const ScopedHitMaterial hitMaterial(context, *this);
    const KivParameters& p = material_.Parameters();
    // An opaque surface ends the ray here. GetColour then multiplies by zero transparency, so
    // nothing behind it needs tracing.
    if (!material_.HasMap(KivSlot::Transparency) && !(p.transparency > 0.0f) && !startsInside_)
        return;
    // Stored because GetColour needs the same answer later, when the tracing context is gone.
    sameVolumeExit_ = IsSameVolumeExit(context.NewestMaterialSample());
    // Leaving the body the ray started in costs no light, so the surface counts as fully
    // transparent.
    const float a = sameVolumeExit_ ? 1.0f
                                    : material_.GetScalarParameter(KivSlot::Transparency, p.transparency,
                                                                   MaterialShadingContext(*this));
    if (context.pathWeight * a > kThreshold) {
        const auto weight = context.ScaleWeight(a);
        ContinueShadowRay(context);
    } else {
        context.EndShadowSample();
    }
}

// The path length is measured back to the parent's position; without one it is taken as 0.
Colour KivShadowSample::GetAbsorption(const SampleContext& context) const
{
    const float distance =
        context.parent != nullptr && context.parent->position ? GetDistanceTo(*context.parent->position) : 0.0f;
    return material_.GetAbsorption(*this, distance);
}

Colour KivShadowSample::GetColour(const SampleContext& parent) const
{
    Colour out{1.0f, 1.0f, 1.0f, 1.0f};
    // An exit from the starting body skips both transparency and absorption, in step with the
    // weight of 1 used in Spawn.
    if (!sameVolumeExit_) {
        const SampleContext context = MakeChildContext(parent);
        const KivMapTable table = material_.EvaluateMapTable(MaterialShadingContext(*this));
        const float t = MapTableScalar(table, KivSlot::Transparency, material_.Parameters().transparency);
        const Colour absorbed = GetAbsorption(context);
        out = {absorbed.r * t, absorbed.g * t, absorbed.b * t, absorbed.a};
    }
    // Transmittances multiply along the ray: 0.5 here and 0.4 behind give 0.2. Alpha is taken from
    // this surface alone.
    if (behind_ != nullptr) {
        const Colour b = CountAndGetColour(*behind_, MakeChildContext(parent));
        out.r *= b.r;
        out.g *= b.g;
        out.b *= b.b;
    }
    return out;
}

// The order of the tests matters: shadow and photon rays are dealt with first, so the last sample
// type receives the eye rays it casts to.
Orvex::Sample* KIVShaderMaterial::CreateSample(TraceContext& context) const
{
    const Ray& ray = *context.currentRay;
    if (ray.IsShadow()) {
        if (!p_.castsShadows || IsCutOut(ray))
            return Build<CutoutShadowSample>(context, context);
        return Build<KivShadowSample>(context, context, *this);
    }
    if (ray.IsPhoton()) {
        // Photon samples come from their own allocator, not from the context's, and have to be
        // returned to that one.
        SampleAllocator& allocator = GetPhotonSampleAllocator();
        if (!p_.castsShadows || IsCutOut(ray))
            return new (allocator.Allocate(sizeof(CutoutSample))) CutoutSample(context);
        return new (allocator.Allocate(sizeof(KivPhotonSample))) KivPhotonSample(context, *this);
    }
    const bool clear = p_.transparency >= 1.0f && !HasActiveMap(KivSlot::Transparency);
    // A fully clear surface past the reflection depth limit becomes a cutout, which avoids
    // building a shading sample that could trace no reflection.
    if (IsCutOut(ray) || (clear && ray.GetDepth() >= ReflectionDepthLimit()))
        return Build<CutoutSample>(context, context);
    return Build<KivShadingSample>(context, context, *this);
}

} // namespace Orvex
