/*
 * Splits a photon budget evenly over the emitting lights, traces the photons and turns their
 * bounces into virtual light records. CollectPhotonLights makes the list, ShootPhotons fills its
 * slots, and FreePhotonLightList must later get the same allocator that the shooting used. Deposit
 * finds the photon and the record list through the trace context, so it works only during such a
 * trace.
 */
#include "gi/PhotonShooting.h"

#include "foundation/Ray.h"
#include "foundation/Sample.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "gi/VirtualLightRecord.h"
#include "lights/Light.h"
#include "lights/LightSample.h"

#include <cmath>
#include <memory>

namespace Orvex {

namespace {

constexpr float kDepositLift = 0.01f;

// Unit length in double precision; all zero or not a number when it cannot be made so.
Normal UnitNormal(const Normal& n)
{
    // Squares of tiny floats vanish in single precision: 1e-30 squared is 0 as a float but 1e-60
    // as a double, so such a normal still comes out unit length.
    const double x = n.x, y = n.y, z = n.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

bool IsDegenerate(const Normal& n)
{
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
        return true;
    return n.x == 0.0f && n.y == 0.0f && n.z == 0.0f;
}

} // namespace

PhotonLightList CollectPhotonLights(const std::vector<Light*>& lights)
{
    PhotonLightList list;
    for (Light* const light : lights)
        if (light->EmitsPhotons())
            list.emittingLights.push_back(light);
    return list;
}

void FreePhotonLightList(PhotonLightList& list, SampleAllocator& allocator)
{
    for (std::vector<Sample*>& slots : list.photonSlots)
        for (Sample*& sample : slots)
            if (sample != nullptr) {
                sample->ReleaseTo(allocator);
                sample = nullptr;
            }
    list.photonSlots.clear();
    list.photonSlots.shrink_to_fit();
}

TraceContext MakePhotonTraceContext(std::vector<VirtualLightRecord*>& records, SampleAllocator& allocator)
{
    return TraceContext(&records, &allocator);
}

bool ShootPhotons(PhotonLightList& list, std::vector<VirtualLightRecord*>& records, std::uint32_t budget,
                  SampleAllocator& allocator, std::vector<Sample*>& sources)
{
    const auto n = static_cast<std::uint32_t>(list.emittingLights.size());
    // Also keeps the division below from dividing by zero.
    if (n == 0)
        return false;
    // The remainder is dropped: a budget of 1000 over 3 lights gives 333 each. A light may still
    // adjust its share.
    const std::uint32_t share = budget / n;
    std::uint64_t total = 0;
    list.photonSlots.reserve(n);
    for (Light* const light : list.emittingLights) {
        const std::uint32_t count = light->AdjustPhotonCount(share);
        light->SetPhotonCount(count);
        total += count;
        // Made at full size at once, because each ray is handed the address of its slot and the
        // slots must not move while photons are traced.
        std::vector<Sample*>& slots = list.photonSlots.emplace_back(count, nullptr);
        // Reserved so that no source is lost to a failed append.
        sources.reserve(sources.size() + count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::optional<PhotonRay> ray = light->GetPhotonRay();
            if (!ray)
                continue;
            // Recorded before the trace, so the caller already holds the source if tracing throws.
            if (ray->photon != nullptr)
                sources.push_back(ray->photon);
            ray->SetOwner(nullptr, &slots[i]);
            TraceContext context = MakePhotonTraceContext(records, allocator);
            context.Trace(*ray);
        }
    }
    // Counts the photons assigned, not those that were shot or hit something.
    return total != 0;
}

void PhotonDeposits::Deposit(const Point& position, const Normal& normal, const Colour& power,
                             TraceContext& context)
{
    const Ray* const ray = context.currentRay;
    // The photon test must come before the cast below, which is valid only for a PhotonRay.
    if (ray == nullptr || !ray->IsPhoton() || context.sharedList == nullptr)
        return;
    LightPhotonSample* const source = static_cast<const PhotonRay*>(ray)->photon;
    if (source == nullptr)
        return;
    Normal n = normal;
    // A photon flying along (0, 0, -1) onto normal (0, 0, -1) has dot product 1, so the normal
    // becomes (0, 0, 1) and the light ends up 0.01 higher in z.
    if (Dot(n, ray->direction) >= 0.0f)
        n = -n;
    n = UnitNormal(n);
    if (IsDegenerate(n))
        return;
    auto record = std::make_unique<VirtualLightRecord>(position + n * kDepositLift, n, power, source);
    context.WaitForWorker(record.get());
    // Until this point the pointer frees the record if the call above throws; from here on the
    // record list answers for it.
    record.release();
}

PhotonDeposits& GetPhotonDeposits()
{
    static PhotonDeposits deposits;
    return deposits;
}

} // namespace Orvex
