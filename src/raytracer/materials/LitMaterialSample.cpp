/*
 * Collects the direct light at a hit point and, where an indirect light source is present, asks
 * that for its share. GatherLights settles the side and lighting normal first, then hands one
 * receiver to the lights in turn; the receiver appends their samples to the list and passes shadow
 * rays to a queue. Those in its own queue are traced before the indirect source is asked, since
 * the intensity sum given to it reads lit colours. The list holds addresses with a tag in the low
 * bit, and the destructor does not free it, so ReleaseLightSamples has to run before a sample
 * goes.
 */
#include "materials/LitMaterialSample.h"

#include "foundation/SampleAllocator.h"
#include "foundation/SampleContext.h"
#include "foundation/SampleCounters.h"
#include "foundation/TraceContext.h"
#include "lights/ShadowRayQueue.h"
#include "materials/IndirectLightSource.h"
#include "materials/MaterialSample.h"
#include "materials/SceneLights.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Orvex {

// Takes each light's samples into the lit sample's list and queues their shadow rays.
class LitSampleReceiver final : public LightSampleReceiver {
public:
    // withPacket: the shadow rays go to the context's packet queue, not to this receiver's.
    // aboveOnly: nothing reads the shadow of a sample whose light is not above the normal.
    LitSampleReceiver(LitMaterial::Sample& lit, const Normal& normal, const Normal& facingNormal,
                      TraceContext& context, std::size_t lights, bool withPacket, bool aboveOnly)
        : LightSampleReceiver(lit, lit.GetPosition(), normal, facingNormal, context),
          lit_(lit),
          context_(context),
          queue_(context),
          allocator_(*context.GetCurrentAllocator()),
          lights_(lights),
          withPacket_(withPacket),
          aboveOnly_(aboveOnly)
    {
    }

    void AddSample(Light::SampleBase* sample, ShadowRay* ray) override
    {
        // A light that offers no sample leaves no entry in the list, and a ray passed along with
        // the null is not queued.
        if (sample == nullptr)
            return;
        if (ray != nullptr && (!aboveOnly_ || IsAbove(*sample, *ray))) {
            // The owner and its slot are named before the ray enters either queue, so whichever
            // queue traces it already knows where the answer goes.
            ray->SetOwner(sample, sample->GetShadowSampleSlot());
            if (withPacket_)
                context_.QueuePacketShadowRay(*ray);
            else
                queue_.Add(*ray);
        }
        // The sample is kept even when its ray was skipped above; only the tracing is saved, not
        // the entry.
        lit_.Append(sample, allocator_, lights_);
    }

    ShadowRayQueue& GetQueue() { return queue_; }

private:
    // The test the colour makes, on the direction it reads, from the point it reads it at; the
    // shadow ray's own direction settles the clear cases at the cost of a dot product.
    bool IsAbove(const Light::SampleBase& sample, const ShadowRay& ray) const
    {
        constexpr float kClearlyAbove = 1.0f / 64;
        const Normal normal = GetNormal();
        // This test can only say yes. With 1/64 = 0.015625, a dot product of 0.3 passes at once,
        // while 0.01 or a negative one is still decided by the sample's own direction below.
        if (Dot(ray.direction, normal) > kClearlyAbove)
            return true;
        SampleContext at;
        at.position = GetPosition();
        const Vector3 l = sample.GetDirection(at);
        // Strictly greater, as in SumLightIntensity: a light exactly on the horizon, or a
        // direction that yields NaN, counts as not above.
        return !(l.x == 0.0f && l.y == 0.0f && l.z == 0.0f) && Dot(l, normal) > 0.0f;
    }

    LitMaterial::Sample& lit_;
    TraceContext& context_;
    ShadowRayQueue queue_;
    SampleAllocator& allocator_;
    // The number of lights, used by Append as a size hint; a light may add more samples than one,
    // so it is no upper limit.
    std::size_t lights_;
    bool withPacket_;
    bool aboveOnly_;
};

namespace {

// Pops the sample stack when the light loop ends, however it ends.
struct StackEntry {
    StackEntry(TraceContext& context, Orvex::Sample& sample) : context(context) { context.samples.push_back(&sample); }
    // Removes whatever is on top, so anything pushed in between must have been popped by then.
    ~StackEntry() { context.samples.pop_back(); }
    // A copy would pop a second time and take another sample's entry off the stack.
    StackEntry(const StackEntry&) = delete;
    StackEntry& operator=(const StackEntry&) = delete;

    TraceContext& context;
};

} // namespace

Normal LitMaterial::Sample::GetLightingNormal() const
{
    // Before gathering, the answer follows backLit_, which is false in a new sample; afterwards
    // the kept normal also spares working out the shading normal again.
    if (gathered_)
        return lightingNormal_;
    const Normal n = GetMaterialSample().GetWorldShadingNormal();
    return backLit_ ? -n : n;
}

Point LitMaterial::Sample::GetPosition() const { return GetMaterialSample().GetPosition(); }

Normal LitMaterial::Sample::GetFacingNormal() const { return GetMaterialSample().GetFacingNormal(); }

RayHit LitMaterial::Sample::GetSurface() const { return GetMaterialSample().GetSurface(); }

void LitMaterial::Sample::GatherLights(TraceContext& context, ShadowRayTiming timing, LightReads reads)
{
    GatherLights(context, GetSceneLights(), timing, reads);
}

void LitMaterial::Sample::GatherLights(TraceContext& context, std::span<const Light* const> lights,
                                       ShadowRayTiming timing, LightReads reads)
{
    IndirectLightSource* const source = GetIndirectLightSource();
    // Asking for WithPacket is not enough: a source needs the shadows inside this call, and the
    // context may not take packet rays. In either case the receiver's own queue is used.
    const bool withPacket = timing == ShadowRayTiming::WithPacket && source == nullptr && context.TakesPacketShadowRays();
    MaterialSample& owner = GetMaterialSample();
    const Normal& geometric = owner.GetGeometricNormal();
    // The side must be settled before GetLightingNormal is called below, as that reads backLit_.
    // Modes 0 and 1 force it. Otherwise a ray going (0, 0, -1) onto a normal (0, 0, 1) gives -1
    // and is lit from the front, while a normal of (0, 0, -1) gives 1 and is lit from behind.
    switch (context.facingMode) {
    case 0:
        backLit_ = false;
        break;
    case 1:
        backLit_ = true;
        break;
    default:
        backLit_ = Dot(geometric, context.currentRay->direction) > 0.0f;
        break;
    }
    // Asked anew, of a derived sample too, rather than answered from an earlier gathering.
    gathered_ = false;
    lightingNormal_ = GetLightingNormal();
    gathered_ = true;
    const Normal& normal = lightingNormal_;
    // Lasts until the function returns, so the sample is also on the stack during the flush and
    // the indirect evaluation.
    const StackEntry entry(context, owner);
    // With a source no ray may be skipped: SumLightIntensity tests against the owner's shading
    // normal, which can point away from the lighting normal when the facing mode forces the side.
    const bool aboveOnly = reads == LightReads::AboveLightingNormal && source == nullptr;
    LitSampleReceiver receiver(*this, normal, owner.GetFacingNormal(geometric), context, lights.size(), withPacket,
                               aboveOnly);
    {
        // With the packet the receiver queues nothing: the context's queue looks after its rays.
        std::optional<ShadowRayQueue::FlushOnExit> flush;
        if (!withPacket)
            flush.emplace(receiver.GetQueue());
        for (const Light* const light : lights)
            light->GenerateLightSamples(receiver);
    }
    // Has to come before the indirect part, whose intensity sum reads colours that depend on the
    // shadows.
    receiver.GetQueue().Flush();

    // Without a source giResult_ keeps its earlier value, which is null in a new sample.
    if (source != nullptr)
        giResult_ = source->Evaluate(*context.currentRay, receiver.GetPosition(), normal, SumLightIntensity(), *this,
                                     context);
}

Colour LitMaterial::Sample::GetIndirectDiffuse(const Colour& diffuse, float weight) const
{
    // A result that exists but is not collapsed gives black as well.
    if (giResult_ == nullptr || !giResult_->IsCollapsed())
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const Colour& e = giResult_->GetResultColour();
    constexpr float kInversePi = 0.31830987f;
    // A result red of 2 with diffuse red 0.5 and weight 1 gives 2 × 0.5 × 0.3183, about 0.318.
    // Alpha is 0 here too, so adding this to a colour leaves its alpha alone.
    return {e.r * diffuse.r * weight * kInversePi, e.g * diffuse.g * weight * kInversePi,
            e.b * diffuse.b * weight * kInversePi, 0.0f};
}

void LitMaterial::Sample::Append(Light::SampleBase* sample, SampleAllocator& allocator, std::size_t expected)
{
    // Only an empty list without a block may take the inline slot; a second sample then moves the
    // list to a block through the growth below.
    if (capacity_ == 0 && expected <= 1) {
        samples_ = &inline_;
        capacity_ = 1;
    }
    if (count_ == capacity_) {
        // Doubles, but starts at the expected count and at no less than 4: 10 lights give 10, then
        // 20, while an outgrown inline slot gives 4. The upper bound is the largest value the
        // 16-bit count and capacity can hold; a list of that size grows no more.
        const std::size_t grown = std::clamp<std::size_t>(std::max<std::size_t>(expected, 2u * capacity_), 4u, 65535u);
        if (grown <= capacity_)
            return;
        auto* const larger = static_cast<std::uintptr_t*>(allocator.Allocate(grown * sizeof(std::uintptr_t)));
        // Also copies the inline entry over. An empty list may still have a null samples_, which
        // memcpy must not be given.
        if (count_ != 0)
            std::memcpy(larger, samples_, count_ * sizeof(std::uintptr_t));
        // The inline slot is part of this object and not a block of the allocator, so it must not
        // be freed.
        if (samples_ != nullptr && samples_ != &inline_)
            allocator.Free(samples_);
        samples_ = larger;
        capacity_ = static_cast<std::uint16_t>(grown);
    }
    // Sample addresses must be even for the tag to fit: a container at 0x1000 is stored as 0x1001,
    // and At masks the bit off again.
    samples_[count_++] = reinterpret_cast<std::uintptr_t>(sample) | (sample->IsContainer() ? kContainerBit : 0);
}

void LitMaterial::Sample::ReleaseLightSamples(SampleAllocator& allocator)
{
    for (std::uint16_t i = 0; i < count_; ++i) {
        auto& sample = const_cast<Light::SampleBase&>(At(i));
        // What a shadow ray left on a surface belongs to the sample it answered (a container
        // looks after its own samples' results).
        if (!IsContainer(i))
            if (Orvex::Sample* const shadow = sample.GetShadowSample())
                shadow->ReleaseTo(allocator);
        // Comes after the shadow's release, because the shadow is reached through this sample.
        sample.ReleaseTo(allocator);
    }
    if (samples_ != nullptr && samples_ != &inline_)
        allocator.Free(samples_);
    // Back to the state of a new list: a second call releases nothing, and the next Append may use
    // the inline slot again. The kept normal and the GI result are not touched.
    samples_ = nullptr;
    count_ = capacity_ = 0;
}

bool LitMaterial::Sample::VisitLightSamples(const SampleVisitor& visitor, const SampleContext& context) const
{
    SampleContext child = SampleContext::ChildOf(context);
    // The samples are to be read from the caller's point, so its position is set on the child
    // explicitly.
    child.position = context.position;
    for (std::uint16_t i = 0; i < count_; ++i)
        if (!visitor(const_cast<Light::SampleBase&>(At(i)), child))
            return false;
    return true;
}

float LitMaterial::Sample::SumLightIntensity() const
{
    const MaterialSample& owner = GetMaterialSample();
    SampleContext context;
    context.position = owner.GetPosition();
    context.materialSample = &owner;
    context.weight = 1.0f;
    const Normal n = owner.GetShadingNormal();
    float sum = 0.0f;
    ForEachLightSample(context, [&](const Light::SampleBase& sample, const SampleContext& at) {
        // Uses the context passed in, which for a sample inside a container is the one the
        // container supplies. The negated form also drops a NaN dot product.
        if (!(Dot(sample.GetDirection(at), n) > 0.0f))
            return;
        const Colour c = CountAndGetColour(sample, at);
        // A colour of (0.9, 0.6, 0.3) with alpha 0.5 has a mean of 0.6 and adds 0.3.
        sum += (c.r + c.g + c.b) / 3.0f * c.a;
    });
    return sum;
}

} // namespace Orvex
