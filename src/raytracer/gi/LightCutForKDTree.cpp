/*
 * Adds up the indirect light at a point from a set of cut entries and an optional gather of short
 * rays. Build resets the record, lets the helper fill entries_ and runs Gather only when the
 * helper returns a clamp; Collapse then folds entries_ and gather_ into result_ and gives the
 * samples back. Gather keeps the context marked as inside a final gather while it shades a hit,
 * and a Build reached from that shading reads the mark to reduce its own work.
 */
#include "gi/LightCutForKDTree.h"

#include "foundation/Ray.h"
#include "foundation/SampleCounters.h"
#include "foundation/SampleMappings.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "gi/GIWorkerAllocators.h"
#include "gi/VirtualLightsTree.h"
#include "maps/ConstantMap.h"
#include "materials/LitMaterialSample.h"
#include "materials/MaterialSample.h"
#include "materials/MaterialTraceHooks.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;

// What gather hits see where they reach the background: nothing. Only ever read.
const ConstantMap& BlackBackground()
{
    static const ConstantMap black(Colour(0.0f, 0.0f, 0.0f, 1.0f));
    return black;
}

// One gather ray's trace state: its flags and its hit sample, put back and released
// however the ray ends.
class GatherRayScope {
public:
    GatherRayScope(TraceContext& context, SampleAllocator& allocator)
        : context_(context), allocator_(allocator), finalGather_(context.finalGather),
          spawnImmediately_(context.spawnImmediately)
    {
    }
    ~GatherRayScope()
    {
        context_.spawnImmediately = spawnImmediately_;
        context_.finalGather = finalGather_;
        if (hit != nullptr)
            hit->ReleaseTo(allocator_);
    }
    // A copy would release the same hit twice, and the ray keeps the address of this object's hit.
    GatherRayScope(const GatherRayScope&) = delete;
    GatherRayScope& operator=(const GatherRayScope&) = delete;

    // Traced without spawning its hit, inside a final gather.
    void Trace(FinalGatherRay& ray)
    {
        context_.spawnImmediately = false;
        context_.finalGather = true;
        context_.Trace(ray);
        // finalGather stays set until the destructor, so that it still holds while Gather spawns
        // the hit; only immediate spawning comes back here.
        context_.spawnImmediately = spawnImmediately_;
    }

    Sample* hit = nullptr;

private:
    TraceContext& context_;
    SampleAllocator& allocator_;
    bool finalGather_;
    bool spawnImmediately_;
};

} // namespace

void LightCutForKDTree::Build(const Point& point, const Normal& normal, float directEstimate,
                              LitMaterial::Sample& sample, const VirtualLightsTreeNode* root, std::uint32_t limit,
                              TraceContext& context)
{
    ReleaseSamples();
    point_ = point;
    normal_ = normal;
    // Reset before the early return, so that a null root collapses to (0, 0, 0, 1) and not to an
    // earlier result.
    gather_ = {0.0f, 0.0f, 0.0f, 1.0f};
    result_ = {0.0f, 0.0f, 0.0f, 1.0f};
    collapsed_ = false;
    if (root == nullptr)
        return;
    // A cut never holds more entries than the tree has lights, whatever the limit says.
    entries_.reserve(std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(root->lightCount) + 1));

    const bool inGather = context.finalGather;
    const bool reduced = inGather && context.currentRay != nullptr && context.currentRay->depth > 1;
    LightCutPrivate::LightCutConstructorHelper helper(point, normal, directEstimate, sample, root, limit,
                                                      GetRenderSettings().GetGIClamp());
    const std::optional<float> clamp = helper.Select(entries_, context, reduced);
    if (reduced || !clamp)
        return;
    // If each of 30 hits builds a cut of its own, one ray apiece adds 30 rays, where 30 apiece
    // would add 900.
    Gather(*clamp, inGather ? 1 : 30, sample.GetMaterialSample(), context);
}

void LightCutForKDTree::Gather(float clamp, int rays, MaterialSample& shading, TraceContext& context)
{
    SampleContext at;
    at.position = point_;
    at.environmentMap = &BlackBackground();
    RandomGeneratorMersenne& random = GetWorkerMersenne();
    const float rootClamp = std::sqrt(clamp);
    for (int i = 0; i < rays; ++i) {
        const Vector3 d = Normalise(SampleCosineDirection(random, normal_));
        const float cosine = Dot(normal_, d);
        FinalGatherRay ray(point_, d, shading.GetSurface());
        // Only hits within the clamp's reach can add anything; a ray along the surface none.
        ray.maxDistance = cosine > 0.0f ? cosine / rootClamp : 0.0f;
        GatherRayScope scope(context, allocators_.ForCurrentWorker());
        ray.SetOwner(&shading, &scope.hit);
        scope.Trace(ray);
        // A miss adds nothing but still counts in the divisor below, as do the hits skipped
        // further down.
        MaterialSample* const hit = scope.hit != nullptr ? AsMaterialSample(*scope.hit) : nullptr;
        if (hit == nullptr)
            continue;
        const Vector3 v = hit->GetPosition() - point_;
        const float distance2 = Dot(v, v);
        const Vector3 u = v / std::sqrt(distance2);
        // g is the geometry term between the point and the hit, and f the part of it above the
        // clamp: with clamp 2, g = 8 gives f = 0.75, while g = 1 gives -1 and is skipped.
        const float g = std::fabs(Dot(normal_, u) * Dot(hit->GetWorldShadingNormal(), u)) / distance2;
        const float f = (g - clamp) / g;
        // Written as a negation so that a NaN, as from a hit at zero distance, is skipped too.
        if (!(f > 0.0f))
            continue;
        // The hit is shaded only now, after the cheap tests. A Build inside that shading reads
        // this ray's depth through currentRay.
        const ScopedCurrentRay current(context, &ray);
        scope.hit->Spawn(context);
        const Colour c = CountAndGetColour(*scope.hit, at);
        gather_.r += c.r * f;
        gather_.g += c.g * f;
        gather_.b += c.b * f;
    }
    // Irradiance from cosine-weighted rays: pi times the mean radiance they meet.
    const float share = 1.0f / static_cast<float>(rays);
    // Ten of 30 rays adding 0.6 each give 6 / 30 x pi = 0.63.
    gather_.r = gather_.r * share * kPi;
    gather_.g = gather_.g * share * kPi;
    gather_.b = gather_.b * share * kPi;
}

void LightCutForKDTree::Collapse()
{
    Colour sum(0.0f, 0.0f, 0.0f, 1.0f);
    SampleAllocator& allocator = allocators_.ForCurrentWorker();
    const bool counting = IsSampleCountingEnabled();
    for (GILight::Sample* const entry : entries_) {
        if (counting)
            entry->CountInto(GetWorkerSampleCounts());
        // c may refer into the entry, so it is used up before the entry is released.
        const Colour& c = entry->GetContribution();
        const float s = entry->GetScale();
        sum.r += c.r * s;
        sum.g += c.g * s;
        sum.b += c.b * s;
        ReleaseCutEntry(entry, allocator);
    }
    // Emptied because the samples are gone; the destructor would otherwise release them a second
    // time.
    entries_ = {};
    result_ = {sum.r + gather_.r, sum.g + gather_.g, sum.b + gather_.b, 1.0f};
    collapsed_ = true;
}

void LightCutForKDTree::ReleaseSamples()
{
    // A collapsed record leaves here without asking for a worker's allocator.
    if (entries_.empty())
        return;
    SampleAllocator& allocator = allocators_.ForCurrentWorker();
    for (GILight::Sample* const entry : entries_)
        ReleaseCutEntry(entry, allocator);
    entries_.clear();
}

} // namespace Orvex
