/*
 * Traces rays and packets and shades what they hit: the trace services intersect a ray, then Shade
 * runs the ray's own Trace and files the resulting sample in the slot that came with the ray's
 * owner. The context carries what nested shading reads, namely the current ray and material, the
 * receiver and the stacks of open samples and allocators. Shadow rays queued while an outermost
 * packet is shaded wait until its hits are done, then are traced in groups under the state saved
 * with each. A continuation reuses the current ray and afterwards puts its earlier hit back.
 */
#include "foundation/TraceContext.h"

#include "foundation/PacketShadowRays.h"
#include "foundation/Prefetch.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "foundation/Sample.h"
#include "foundation/TraceServices.h"

#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace Orvex {
namespace {

// One mutex for every context, since several contexts may point to the same list.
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
        // The cast is valid only for a ray that is neither any-hit nor photon; for those two the
        // neighbours stay empty.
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
        // A set neighbour proves the ray was an eye ray when saved, so the cast below is reached
        // only for one.
        if (!neighbourX && !neighbourY)
            return;
        auto& eye = static_cast<EyeRay&>(ray);
        if (neighbourX)
            eye.neighbours.rayX = *neighbourX;
        if (neighbourY)
            eye.neighbours.rayY = *neighbourY;
        eye.ForgetNeighbourParameters();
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

ContextShadingFields ShadingFieldsOf(const TraceContext& context)
{
    // Filled by position, so the order must match the declaration of ContextShadingFields; a field
    // added there also needs a line in SetShadingFields.
    return {context.currentRay, context.currentMaterial, context.currentMaterialCompanion,
            context.receiver,   context.pathWeight,      context.facingMode};
}

void SetShadingFields(TraceContext& context, const ContextShadingFields& fields)
{
    context.currentRay = fields.currentRay;
    context.currentMaterial = fields.currentMaterial;
    context.currentMaterialCompanion = fields.currentMaterialCompanion;
    context.receiver = fields.receiver;
    context.pathWeight = fields.pathWeight;
    context.facingMode = fields.facingMode;
}

// Puts back, when the scope ends, the context state that shading a queued shadow ray sets.
class SavedShadingState {
public:
    explicit SavedShadingState(TraceContext& context)
        : context_(context), fields_(ShadingFieldsOf(context)), samples_(context.samples.size()),
          allocators_(context.allocators.size())
    {
    }
    ~SavedShadingState()
    {
        SetShadingFields(context_, fields_);
        // Sizes are enough because shading pushes above them; cutting back drops entries left when
        // an exception skips the pops in TracePacketShadowRays.
        context_.samples.resize(samples_);
        context_.allocators.resize(allocators_);
    }
    SavedShadingState(const SavedShadingState&) = delete;
    SavedShadingState& operator=(const SavedShadingState&) = delete;

private:
    TraceContext& context_;
    ContextShadingFields fields_;
    std::size_t samples_;
    std::size_t allocators_;
};

// Keeps the packet's shadow-ray queue open while its hits are shaded; a packet left by an
// exception still traces what its hits queued (their samples wait for an answer) and always
// leaves the queue closed and empty.
class OpenPacketShadowRays {
public:
    OpenPacketShadowRays(bool& open, PacketShadowRays& queue) : open_(open), queue_(queue) { open_ = true; }
    ~OpenPacketShadowRays()
    {
        open_ = false;
        queue_.Clear();
    }
    OpenPacketShadowRays(const OpenPacketShadowRays&) = delete;
    OpenPacketShadowRays& operator=(const OpenPacketShadowRays&) = delete;

    // Lowers the flag while the queued rays stay in place to be traced; the destructor empties the
    // queue.
    void Close() { open_ = false; }

private:
    bool& open_;
    PacketShadowRays& queue_;
};

// Shading a hit reads its primitive, which the traversal did not touch: asking for all four
// hits' at once lets their cache misses overlap instead of stalling each hit in turn. The
// largest primitives span three cache lines.
void PrefetchHitPrimitives(const RayPacket4& packet)
{
    constexpr std::size_t kLine = 64;
    for (const Ray* const ray : packet.rays) {
        if (!ray->HasHit())
            continue;
        const char* const primitive = reinterpret_cast<const char*>(ray->hitPrimitive);
        Prefetch(primitive);
        Prefetch(primitive + kLine);
        // The last byte of 128, not the start of a third line: a primitive starting 48 bytes into
        // a line has it at 175, in the third line, while an aligned one has it in the second,
        // already asked for.
        Prefetch(primitive + 2 * kLine - 1);
    }
}

} // namespace

TraceContext::TraceContext() = default;

TraceContext::~TraceContext() = default;

TraceContext::TraceContext(FrameBufferSample* receiver_) : receiver(receiver_) {}

// The allocator goes on the stack even when null, and then GetCurrentAllocator returns null
// instead of falling back to the receiver's.
TraceContext::TraceContext(std::vector<VirtualLightRecord*>* sharedList_, SampleAllocator* allocator)
    : sharedList(sharedList_), allocators{allocator}
{
}

// Leaves out the open samples and the packet's shadow-ray queue, so the copy starts with an empty
// sample stack and makes its own queue when it first needs one.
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
    // In a continuation the current ray is this same ray, so its own depth goes from 2 to 3 until
    // TraceFromSample restores it.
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
    PrefetchHitPrimitives(packet);
    // A packet traced from within shading must not open the queue again: its guard would clear
    // rays that the outer packet still has waiting.
    if (packetShadowRaysOpen_ || !samples.empty()) {
        for (Ray* const ray : packet.rays)
            Shade(*ray, false);
        return;
    }
    if (packetShadowRays_ == nullptr)
        packetShadowRays_ = std::make_unique<PacketShadowRays>();
    OpenPacketShadowRays open(packetShadowRaysOpen_, *packetShadowRays_);
    try {
        for (Ray* const ray : packet.rays) {
            // Shade opens the ray's owner on the stack.
            packetRay_ = ray;
            // On an empty stack this is 1 for a ray with an owner and 0 for one without.
            packetRayDepth_ = samples.size() + (ray->owner != nullptr ? 1 : 0);
            Shade(*ray, false);
        }
    } catch (...) {
        // A second exception from these traces could only end the process.
        open.Close();
        try {
            TracePacketShadowRays();
        } catch (...) {
        }
        throw;
    }
    // Each queued ray is shaded with its lit sample on the stack, so a packet traced from there
    // takes the direct branch above and leaves alone the queue being walked.
    open.Close();
    TracePacketShadowRays();
}

void TraceContext::QueuePacketShadowRay(const ShadowRay& ray)
{
    // Needs the queue to exist and a sample to be open. The sample, allocator and shading fields
    // are captured now because the stacks will have unwound by the time the ray is traced.
    ShadowRay& queued = packetShadowRays_->Add(ray, {samples.back(), GetCurrentAllocator(), ShadingFieldsOf(*this)});
    // The depth Trace would give it now: the current ray's own depth changes while it continues.
    if (currentRay != nullptr)
        queued.depth = static_cast<std::uint8_t>(currentRay->depth + 1);
}

void TraceContext::TracePacketShadowRays()
{
    if (packetShadowRays_->IsEmpty())
        return;
    const SavedShadingState saved(*this);
    TraceServices& services = GetTraceServices();
    packetShadowRays_->ForEachGroup([&](PendingShadowRay* const (&group)[4], int count) {
        if (count == 1) {
            services.Intersect(group[0]->ray);
        } else {
            // All four pointers are read even when count is 2 or 3, so the group's spare places
            // must point to valid rays; the loop below shades only the first count.
            RayPacket4 packet(&group[0]->ray, &group[1]->ray, &group[2]->ray, &group[3]->ray, false);
            services.IntersectPacket(packet);
            packet.Store();
        }
        for (int i = 0; i < count; ++i) {
            // A shadow ray that met nothing makes no sample and leaves its light sample as it is.
            if (!group[i]->ray.HasHit())
                continue;
            const ShadowRayShadingState& state = group[i]->state;
            SetShadingFields(*this, state.fields);
            // EndShadowSample searches from the top of the stack, so the lit sample has to be the
            // newest one while its shadow ray is shaded.
            samples.push_back(state.lit);
            allocators.push_back(state.allocator);
            Shade(group[i]->ray, true);
            allocators.pop_back();
            samples.pop_back();
        }
    });
}

Sample* TraceContext::Shade(Ray& ray, bool restoreOwner)
{
    if (ray.IsPrimary())
        receiver = static_cast<PrimaryEyeRay&>(ray).framebufferSample;
    // Copied before the ray is traced, because a continuation gives the same ray another owner for
    // a while; the push, the pop and the slot write must agree on one pair.
    const auto [owner, slot] = ray.GetOwner();
    if (owner != nullptr)
        samples.push_back(owner);
    Sample* const result = ray.Trace(*this);
    // Checked again since ray.Trace has had the context in hand, and popping an empty vector is
    // undefined.
    if (owner != nullptr && !samples.empty())
        samples.pop_back();
    if (restoreOwner)
        ray.SetOwner(owner, slot);
    // Without a result the slot keeps the sample it had.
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
    // Shade does the actual push: it takes the owner from the ray, opens it on the stack and
    // stores the result in the slot.
    ray.SetOwner(sample, slot);
    return Trace(ray);
}

// Sends the current ray on past its hit, with the result going to the given slot. The ray is
// borrowed: hit, distances, depth, neighbours and owner are put back afterwards, so the caller can
// go on shading the earlier hit.
void TraceContext::TraceFromSample(Sample* sample, Sample** slot)
{
    if (currentRay == nullptr)
        throw std::logic_error("TraceFromSample without a current ray");
    Ray& ray = *currentRay;
    const SavedHitState saved(ray);
    const auto [owner, ownerSlot] = ray.GetOwner();

    // Starts just beyond the present hit, for a hit at 2 at about 2.00001, so that the same
    // surface is not met again. The hit fields are read here and for the origin before being
    // cleared.
    ray.minDistance = ray.hitDistance + 0.00001f;
    ray.originObject = ray.hitObject;
    ray.originPrimitive = ray.hitPrimitive;
    ray.hitObject = nullptr;
    ray.hitPrimitive = nullptr;
    ray.hitDistance = kRayInfinity;
    ray.surfaceParameter = {};
    ray.SetOwner(sample, slot);

    Trace(ray);

    // Shade has put back only the owner set for the continuation, so the original one is restored
    // here.
    ray.SetOwner(owner, ownerSlot);
    saved.RestoreTo(ray);
}

Sample* TraceContext::TraceContinuation()
{
    if (currentRay == nullptr)
        throw std::logic_error("TraceContinuation without a current ray");
    // Starts null, so Shade has nothing to release and the caller gets null when the continuation
    // yields no sample.
    Sample* slot = nullptr;
    TraceFromSample(currentRay->owner, &slot);
    return slot;
}

void TraceContext::EndShadowSample()
{
    // Marks only the newest light sample, passing over other samples opened above it; with none
    // open nothing happens.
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
    // A pushed allocator takes precedence over the receiver's; with neither the result is null.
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
    // Newest first, so the innermost open material sample wins over those enclosing it.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if (MaterialSample* const sample = services.AsMaterialSample(**it))
            return sample;
    }
    return nullptr;
}

} // namespace Orvex
