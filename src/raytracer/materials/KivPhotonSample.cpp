/*
 * Follows a photon through one hit by Russian roulette. The constructor takes over the power of
 * the previous photon sample on the context's stack. Spawn then picks absorption, diffuse
 * scattering or straight passage, updates the power with the chosen colour, traces any survivor on
 * and finally leaves a virtual light if the choice asked for one. Further hits hang from next, and
 * ReleaseTo frees them along with this sample.
 */
#include "materials/KivPhotonSample.h"

#include "foundation/SampleAllocator.h"
#include "foundation/SampleMappings.h"
#include "foundation/ShadingContext.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "foundation/WorkerGenerators.h"
#include "lights/LightSample.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <atomic>

namespace Orvex {

namespace {

// Caps each colour channel as well as the survival chance, so a photon ends at a hit with a chance
// of at least 0.12.
constexpr float kMostKept = 0.88f;

// The release store pairs with the acquire load in DepositVirtualLight: a worker that sees the
// sink also sees its set-up.
std::atomic<VirtualLightDeposits*> deposits{nullptr};

Colour ClampKept(const Colour& c)
{
    return {std::clamp(c.r, 0.0f, kMostKept), std::clamp(c.g, 0.0f, kMostKept), std::clamp(c.b, 0.0f, kMostKept),
            1.0f};
}

float Largest(const Colour& c) { return std::max({c.r, c.g, c.b}); }

Colour IncomingPower(const TraceContext& context)
{
    // Newest first, skipping samples of other kinds that lie on the stack.
    for (auto it = context.samples.rbegin(); it != context.samples.rend(); ++it)
        if (const auto* const photon = dynamic_cast<const MaterialPhotonSample*>(*it))
            return photon->power;
    return {1.0f, 1.0f, 1.0f, 1.0f};
}

} // namespace

void SetVirtualLightDeposits(VirtualLightDeposits* sink) { deposits.store(sink, std::memory_order_release); }

KivPhotonSample::KivPhotonSample(const TraceContext& context, const KIVShaderMaterial& material)
    : MaterialPhotonSample(context),
      KivSampleBase(material, context.currentRay->direction),
      incoming_(IncomingPower(context)),
      travelled_(context.currentRay->hitDistance * Length(context.currentRay->direction))
{
    UpdatePower(&incoming_);
}

Colour KivPhotonSample::GetAbsorption(const SampleContext&) const { return material_.GetAbsorption(*this, travelled_); }

void KivPhotonSample::Spawn(TraceContext& context)
{
    // A second call must neither trace nor deposit again.
    if (!MarkSpawned())
        return;
    const KivParameters& p = material_.Parameters();
    const Vector3 d = context.currentRay->direction;
    Vector3 direction = d;
    float survival;
    bool bounced;
    {
        const ScopedHitMaterial hitMaterial(context, *this);
        // The map's centre at its coarsest footprint: photons see a material's mean albedo.
        const SimpleShadingContext centre(TextureCoordinate{0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f, false});
        const float w = std::min(material_.GetScalarParameter(KivSlot::DiffuseWeight, p.diffuseWeight, centre), 1.0f);
        const Colour c = material_.GetColourParameter(KivSlot::Colour, p.colour, centre);
        const float t = material_.GetScalarParameter(KivSlot::Transparency, p.transparency, centre);
        const Colour albedo = ClampKept({c.r * w * (1.0f - t), c.g * w * (1.0f - t), c.b * w * (1.0f - t), 1.0f});
        const KivMapTable table = material_.EvaluateMapTable(MaterialShadingContext(*this));
        const float through = MapTableScalar(table, KivSlot::Transparency, p.transparency);
        const Colour absorbed = GetAbsorption(SampleContext{});
        const Colour transmitted = ClampKept({absorbed.r * through, absorbed.g * through, absorbed.b * through, 1.0f});
        const float g = Largest(albedo);
        const float h = Largest(transmitted);
        // With colour 0.8, weight 1 and transparency 0.25, g is 0.6; if h is 0.2, survival is 0.8
        // and 0.6 / 0.8 = 0.75 of the survivors scatter diffusely.
        survival = std::min(g + h, kMostKept);

        RandomGeneratorMersenne& random = GetWorkerMersenne();
        bounced = random.Chance(survival);
        if (!bounced) {
            colour = albedo;
            deposit = true;
        } else if (random.Chance(g / (g + h))) {
            Normal n = GetBumpedNormal(false);
            // Turned against the incoming direction, so the photon scatters back to the side it
            // came from.
            if (Dot(n, d) >= 0.0f)
                n = -n;
            direction = SampleCosineDirection(random, n);
            colour = albedo;
            deposit = true;
        } else {
            colour = transmitted;
            deposit = false;
        }
        // Needed before the trace, because the next hit reads its incoming power from this sample.
        UpdatePower(&incoming_);
    }
    if (bounced) {
        PhotonRay ray(GetPosition(), direction, photon, survival, GetSurface(), 0, GetRenderSettings().GetRayBias());
        ray.SetOwner(this, &next);
        GetTraceServices().Intersect(ray);
        context.samples.push_back(this);
        next = ray.Trace(context);
        context.samples.pop_back();
    }
    DepositVirtualLight(context);
}

void KivPhotonSample::DepositVirtualLight(TraceContext& context) const
{
    // Loaded once, so the null test and the call use the same pointer.
    VirtualLightDeposits* const sink = deposits.load(std::memory_order_acquire);
    if (!deposit || sink == nullptr)
        return;
    Normal n = GetGeometricNormal();
    if (Dot(n, context.currentRay != nullptr ? context.currentRay->direction : -view) > 0.0f)
        n = -n;
    sink->Deposit(GetPosition(), n, power, context);
}

void KivPhotonSample::ReleaseTo(SampleAllocator& allocator)
{
    // The rest of the path goes first, while next can still be read.
    if (next != nullptr)
        next->ReleaseTo(allocator);
    next = nullptr;
    MaterialSample::ReleaseTo(allocator);
}

Colour KivPhotonSample::GetColour(const SampleContext& context) const
{
    const Colour c = photon != nullptr ? photon->GetColour(context) : Colour(1.0f, 1.0f, 1.0f, 1.0f);
    return {c.r * power.r, c.g * power.g, c.b * power.b, power.a};
}

} // namespace Orvex
