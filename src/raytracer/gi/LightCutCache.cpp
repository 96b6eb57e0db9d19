/*
 * Looks up a cut in the calling worker's group and, on a miss, builds, collapses, keeps and
 * publishes a new one. Each group has separate locks for its bucket and its kept list, and neither
 * is held while a cut is built, so two workers may build cuts for the same spot side by side. The
 * other operations take no lock and rely on tracing being idle.
 */
#include "gi/LightCutCache.h"

#include "foundation/ParallelFor.h"
#include "foundation/Ray.h"
#include "foundation/Team.h"
#include "foundation/TraceContext.h"
#include "gi/GIWorkerAllocators.h"

#include <atomic>
#include <boost/make_shared.hpp>
#include <cmath>

namespace Orvex {

namespace {

// Pops the allocator it pushed however the build ends.
class PushedAllocator {
public:
    PushedAllocator(TraceContext& context, SampleAllocator& allocator) : context_(context)
    {
        context_.PushAllocator(&allocator);
    }
    ~PushedAllocator() { context_.PopAllocator(); }
    PushedAllocator(const PushedAllocator&) = delete;
    PushedAllocator& operator=(const PushedAllocator&) = delete;

private:
    TraceContext& context_;
};

bool IsEyeRay(const Ray& ray) { return !ray.IsAnyHit() && !ray.IsPhoton(); }

} // namespace

LightCutCache::LightCutCache(const VirtualLightsTreeNode* const& root, std::int32_t limit, std::uint32_t resolution,
                             float sceneDiagonal, GIWorkerAllocators& allocators)
    : root_(root), limit_(limit), resolution_(resolution), diagonal_(sceneDiagonal), allocators_(allocators)
{
    // One allocator stands for one worker: 9 of them give (9 - 1) / 4 + 1 = 3 groups.
    const std::size_t count = GroupCountFor(allocators.Count());
    groups_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        groups_.push_back(std::make_unique<Group>(diagonal_));
}

float LightCutCache::SearchRadius(const Ray& ray, float pathWeight) const
{
    if (!IsEyeRay(ray) || !ray.HasHit())
        return 0.0f;
    // The cast holds only after the eye-ray test above. With resolution 2, area 0.785 and weight 1
    // the radius is sqrt(4 x 0.785 x 0.318), about 1.
    const float area = static_cast<const EyeRay&>(ray).GetFootprintArea();
    const auto res = static_cast<float>(resolution_);
    const float r = std::sqrt(res * area * res / pathWeight * 0.31830987f);
    return std::isnan(r) ? 0.0f : r;
}

LightCutCache::Group& LightCutCache::GroupOfCallingWorker()
{
    return *groups_[static_cast<std::size_t>(CurrentWorkerIndex()) / 4];
}

// The returned pointer is borrowed: the kept list holds the cut, so it stays valid until Clear.
const LightCutForKDTree* LightCutCache::Evaluate(const Ray& ray, const Point& position, const Normal& normal,
                                                 float directIntensity, LitMaterial::Sample& lit,
                                                 TraceContext& context)
{
    Group& group = GroupOfCallingWorker();
    const CutDistanceQuery query{position, normal};
    float best = SearchRadius(ray, context.pathWeight);
    {
        const std::lock_guard<std::mutex> lock(group.bucketLock);
        if (const LightCutForKDTree* const found = group.bucket.Find(query, best))
            return found;
    }

    const auto cut = boost::make_shared<LightCutForKDTree>(allocators_);
    {
        const PushedAllocator pushed(context, allocators_.ForCurrentWorker());
        cut->Build(position, normal, directIntensity, lit, root_, static_cast<std::uint32_t>(limit_), context);
    }
    // Collapsed before it is shared, so no other worker can find a cut that is still changing.
    cut->Collapse();
    // Kept before it is findable, so the bucket never points at a cut nobody holds.
    {
        const std::lock_guard<std::mutex> lock(group.keptLock);
        group.kept.push_back(cut);
    }
    if (!context.finalGather) {
        const std::lock_guard<std::mutex> lock(group.bucketLock);
        group.bucket.Insert(*cut);
    }
    return cut.get();
}

void LightCutCache::Clear()
{
    for (const auto& group : groups_) {
        // The bucket goes first, as it points at the cuts that the next line lets go.
        group->bucket.Clear();
        group->kept = {};
    }
}

void LightCutCache::SetCutLimit(std::int32_t limit)
{
    if (limit == limit_)
        return;
    limit_ = limit;
    Clear();
}

std::uint64_t LightCutCache::CountCachedLights() const
{
    std::atomic<std::uint64_t> total{0};
    ParallelFor(0, groups_.size(), [&](std::uint64_t g) {
        // Summed locally and added to the shared total once per group.
        std::uint64_t count = 0;
        for (const auto& cut : groups_[g]->kept)
            if (!cut->IsCollapsed())
                count += cut->GetEntries().size();
        total.fetch_add(count, std::memory_order_relaxed);
    });
    return total.load();
}

void LightCutCache::UpdateSamples()
{
    for (const auto& group : groups_) {
        const auto& kept = group->kept;
        // Groups go one after another, the cuts of one group in parallel; each task handles its
        // own cut.
        ParallelFor(0, kept.size(), [&kept](std::uint64_t i) {
            if (!kept[i]->IsCollapsed())
                kept[i]->Collapse();
        });
    }
}

} // namespace Orvex
