#pragma once
// The per-worker state with which rays are traced: the ray being traced, the
// open samples of the current shading path, the allocators new samples come
// from and the framebuffer sample that receives the results.
#include "foundation/ScopedFloatChange.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {

class FrameBufferSample;
class Material;
class MaterialSample;
class PacketShadowRays;
class Ray;
class Sample;
class SampleAllocator;
class ShadowRay;
class VirtualLightRecord;
struct HitFacing;
struct RayPacket4;

class TraceContext {
public:
    TraceContext();
    explicit TraceContext(FrameBufferSample* receiver);
    // No receiver; allocates from allocator; deposits go to sharedList.
    TraceContext(std::vector<VirtualLightRecord*>* sharedList, SampleAllocator* allocator);
    // Keeps the tracing state but starts a new shading path: facing mode 2, no
    // final gather, an empty sample stack.
    TraceContext(const TraceContext& other);
    TraceContext& operator=(const TraceContext&) = delete;
    ~TraceContext();

    // Intersects the ray with the scene and lets it turn its hit into a sample,
    // with its owner open on the sample stack for the duration.
    Sample* Trace(Ray& ray);
    // Four rays intersected together, then shaded one by one; results go to
    // their result slots only. When the packet starts a shading path, the
    // shadow rays its hits' lit points hand to QueuePacketShadowRay are traced
    // together once all four are shaded, before the call returns.
    void TracePacket(RayPacket4& packet);
    // True while the hit of one of such a packet's own rays is shaded (not a
    // continuation or any ray below it): its lit point may leave its shadow rays
    // to the packet.
    bool TakesPacketShadowRays() const
    {
        return packetShadowRaysOpen_ && currentRay == packetRay_ && samples.size() == packetRayDepth_;
    }
    // Queues a shadow ray of the newest open sample (a lit material sample) with
    // the state it is to be shaded in; only while TakesPacketShadowRays held
    // before that sample was opened.
    void QueuePacketShadowRay(const ShadowRay& ray);
    // Traces ray on behalf of sample, storing into slot.
    Sample* PushMaterialSample(Ray& ray, Sample* sample, Sample** slot);
    // Continues the current ray beyond its hit on behalf of sample, then puts
    // the ray back as it was (transparency and cut-outs).
    void TraceFromSample(Sample* sample, Sample** slot);
    // TraceFromSample for the current ray's owner; returns what it produced.
    Sample* TraceContinuation();
    // Marks the newest open light sample occluded.
    void EndShadowSample();

    void PushAllocator(SampleAllocator* allocator) { allocators.push_back(allocator); }
    void PopAllocator();
    // The top of the allocator stack, else the receiver's allocator.
    SampleAllocator* GetCurrentAllocator() const;
    // Where replaced samples go (null without a receiver).
    SampleAllocator* GetReceiverAllocator() const;

    // Appends to the shared list under the process-wide shared-list lock.
    void WaitForWorker(VirtualLightRecord* record);
    // The newest open sample that is a material sample, or null.
    MaterialSample* NewestMaterialSample() const;
    // Multiplies the path weight by factor until the returned guard ends.
    ScopedFloatChange ScaleWeight(float factor) { return ScopedFloatChange(pathWeight, pathWeight * factor); }
    // How the current ray meets its hit while its material makes the sample for it (null
    // otherwise), so that the sample need not work the normal and material out again.
    const HitFacing* GetHitFacing() const { return hitFacingRay_ == currentRay ? hitFacing_ : nullptr; }

    // Each trace operation sets it to its own ray and restores the previous one.
    Ray* currentRay = nullptr;
    // Set by material samples while they spawn; the companion is cleared with it.
    Material* currentMaterial = nullptr;
    std::uint64_t currentMaterialCompanion = 0;
    std::vector<VirtualLightRecord*>* sharedList = nullptr;
    float pathWeight = 1.0f;
    // 2: facing decided from the geometric normal; materials use other values.
    std::int32_t facingMode = 2;
    FrameBufferSample* receiver = nullptr;
    std::vector<SampleAllocator*> allocators;
    // Spawn a produced sample at once.
    bool spawnImmediately = true;
    bool finalGather = false;
    // Open samples of the current shading path, newest last.
    std::vector<Sample*> samples;

private:
    friend class ScopedHitFacing;

    // Everything Trace does after the intersection; the packet form leaves the
    // rays' owners as their traces left them.
    Sample* Shade(Ray& ray, bool restoreOwner);
    // Traces the queued packet shadow rays, each shaded in its own state, and
    // empties the queue.
    void TracePacketShadowRays();

    // Created by the first packet that starts a shading path, kept for the next.
    std::unique_ptr<PacketShadowRays> packetShadowRays_;
    bool packetShadowRaysOpen_ = false;
    // The packet ray being shaded and the sample stack's size while its own hit is.
    const Ray* packetRay_ = nullptr;
    std::size_t packetRayDepth_ = 0;
    // What GetHitFacing answers while hitFacingRay_ is the current ray.
    const HitFacing* hitFacing_ = nullptr;
    const Ray* hitFacingRay_ = nullptr;
};

// Makes a ray the context's current ray for a scope, then puts the previous
// one back.
class ScopedCurrentRay {
public:
    ScopedCurrentRay(TraceContext& context, Ray* ray) : context(context), previous(context.currentRay)
    {
        context.currentRay = ray;
    }
    ~ScopedCurrentRay() { context.currentRay = previous; }
    ScopedCurrentRay(const ScopedCurrentRay&) = delete;
    ScopedCurrentRay& operator=(const ScopedCurrentRay&) = delete;

private:
    TraceContext& context;
    Ray* previous;
};

// Makes the facing that of the current ray's hit for a scope, then puts the previous one back.
class ScopedHitFacing {
public:
    ScopedHitFacing(TraceContext& context, const HitFacing& facing)
        : context_(context), previous_(context.hitFacing_), previousRay_(context.hitFacingRay_)
    {
        context.hitFacing_ = &facing;
        context.hitFacingRay_ = context.currentRay;
    }
    ~ScopedHitFacing()
    {
        context_.hitFacing_ = previous_;
        context_.hitFacingRay_ = previousRay_;
    }
    ScopedHitFacing(const ScopedHitFacing&) = delete;
    ScopedHitFacing& operator=(const ScopedHitFacing&) = delete;

private:
    TraceContext& context_;
    const HitFacing* previous_;
    const Ray* previousRay_;
};

} // namespace Orvex
