#include "foundation/TraceContext.h"

#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "foundation/Sample.h"
#include "foundation/TraceServices.h"

#include <mutex>
#include <optional>
#include <stdexcept>

namespace Orvex {
namespace {

std::mutex& SharedListLock()
{
    static std::mutex lock;
    return lock;
}

// The part of a ray that a continuation changes and TraceFromSample puts back.
class SavedHitState {
public:
    explicit SavedHitState(const Ray& ray)
        : hitObject(ray.hitObject), hitPrimitive(ray.hitPrimitive), surfaceParameter(ray.surfaceParameter),
          hitDistance(ray.hitDistance), segmentEntry(ray.segmentEntry), segmentExit(ray.segmentExit),
          minDistance(ray.minDistance), maxDistance(ray.maxDistance), depth(ray.depth)
    {
        if (IsEyeRay(ray)) {
            const auto& eye = static_cast<const EyeRay&>(ray);
            neighbourX = eye.neighbours.rayX;
            neighbourY = eye.neighbours.rayY;
        }
    }

    void RestoreTo(Ray& ray) const
    {
        ray.hitObject = hitObject;
        ray.hitPrimitive = hitPrimitive;
        ray.surfaceParameter = surfaceParameter;
        ray.hitDistance = hitDistance;
        ray.segmentEntry = segmentEntry;
        ray.segmentExit = segmentExit;
        ray.minDistance = minDistance;
        ray.maxDistance = maxDistance;
        ray.depth = depth;
        if (!neighbourX && !neighbourY)
            return;
        auto& neighbours = static_cast<EyeRay&>(ray).neighbours;
        if (neighbourX)
            neighbours.rayX = *neighbourX;
        if (neighbourY)
            neighbours.rayY = *neighbourY;
        if (ray.HasHit())
            ray.GetHit().ResolveTransformedPoints(neighbours);
    }

private:
    static bool IsEyeRay(const Ray& ray) { return !ray.IsAnyHit() && !ray.IsPhoton(); }

    Intersectable* hitObject;
    Primitive* hitPrimitive;
    Vector2 surfaceParameter;
    float hitDistance;
    float segmentEntry;
    float segmentExit;
    float minDistance;
    float maxDistance;
    std::uint8_t depth;
    std::optional<BasicRay> neighbourX;
    std::optional<BasicRay> neighbourY;
};

} // namespace

TraceContext::TraceContext() = default;

TraceContext::TraceContext(FrameBufferSample* receiver_) : receiver(receiver_) {}

TraceContext::TraceContext(std::vector<VirtualLightRecord*>* sharedList_, SampleAllocator* allocator)
    : sharedList(sharedList_), allocators{allocator}
{
}

TraceContext::TraceContext(const TraceContext& other)
    : currentRay(other.currentRay),
      currentMaterial(other.currentMaterial),
      currentMaterialCompanion(other.currentMaterialCompanion),
      sharedList(other.sharedList),
      pathWeight(other.pathWeight),
      receiver(other.receiver),
      allocators(other.allocators),
      spawnImmediately(other.spawnImmediately)
{
}

Sample* TraceContext::Trace(Ray& ray)
{
    if (currentRay != nullptr)
        ray.depth = static_cast<std::uint8_t>(currentRay->depth + 1);
    GetTraceServices().Intersect(ray);
    return Shade(ray, true);
}

void TraceContext::TracePacket(RayPacket4& packet)
{
    if (currentRay != nullptr) {
        for (Ray* const ray : packet.rays)
            ray->depth = static_cast<std::uint8_t>(currentRay->depth + 1);
    }
    GetTraceServices().IntersectPacket(packet);
    packet.Store();
    for (Ray* const ray : packet.rays)
        Shade(*ray, false);
}

Sample* TraceContext::Shade(Ray& ray, bool restoreOwner)
{
    if (ray.IsPrimary())
        receiver = static_cast<PrimaryEyeRay&>(ray).framebufferSample;
    const auto [owner, slot] = ray.GetOwner();
    if (owner != nullptr)
        samples.push_back(owner);
    Sample* const result = ray.Trace(*this);
    if (owner != nullptr && !samples.empty())
        samples.pop_back();
    if (restoreOwner)
        ray.SetOwner(owner, slot);
    if (result != nullptr && slot != nullptr) {
        // The sample being replaced came from the allocator in force, which
        // differs from the receiver's while an allocator is pushed.
        if (*slot != nullptr) {
            if (SampleAllocator* const allocator = GetCurrentAllocator())
                (*slot)->ReleaseTo(*allocator);
        }
        *slot = result;
    }
    return result;
}

Sample* TraceContext::PushMaterialSample(Ray& ray, Sample* sample, Sample** slot)
{
    ray.SetOwner(sample, slot);
    return Trace(ray);
}

void TraceContext::TraceFromSample(Sample* sample, Sample** slot)
{
    if (currentRay == nullptr)
        throw std::logic_error("TraceFromSample without a current ray");
    Ray& ray = *currentRay;
    const SavedHitState saved(ray);
    const auto [owner, ownerSlot] = ray.GetOwner();

    ray.minDistance = ray.hitDistance + 0.00001f;
    ray.originObject = ray.hitObject;
    ray.originPrimitive = ray.hitPrimitive;
    ray.hitObject = nullptr;
    ray.hitPrimitive = nullptr;
    ray.hitDistance = kRayInfinity;
    ray.surfaceParameter = {};
    ray.SetOwner(sample, slot);

    Trace(ray);

    ray.SetOwner(owner, ownerSlot);
    saved.RestoreTo(ray);
}

Sample* TraceContext::TraceContinuation()
{
    if (currentRay == nullptr)
        throw std::logic_error("TraceContinuation without a current ray");
    Sample* slot = nullptr;
    TraceFromSample(currentRay->owner, &slot);
    return slot;
}

void TraceContext::EndShadowSample()
{
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if ((*it)->IsLightSample()) {
            GetTraceServices().SetOccluded(**it);
            return;
        }
    }
}

void TraceContext::PopAllocator()
{
    if (!allocators.empty())
        allocators.pop_back();
}

SampleAllocator* TraceContext::GetCurrentAllocator() const
{
    return allocators.empty() ? GetReceiverAllocator() : allocators.back();
}

SampleAllocator* TraceContext::GetReceiverAllocator() const
{
    return receiver != nullptr ? GetTraceServices().GetAllocator(*receiver) : nullptr;
}

void TraceContext::WaitForWorker(VirtualLightRecord* record)
{
    if (sharedList == nullptr)
        throw std::logic_error("TraceContext has no shared list");
    const std::lock_guard<std::mutex> guard(SharedListLock());
    sharedList->push_back(record);
}

MaterialSample* TraceContext::NewestMaterialSample() const
{
    TraceServices& services = GetTraceServices();
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if (MaterialSample* const sample = services.AsMaterialSample(**it))
            return sample;
    }
    return nullptr;
}

} // namespace Orvex
