#pragma once
// The light cuts made while rendering, reused by nearby shading points that face the same
// way. Workers form groups of four; each group has a bucket tree of its cuts, searched by
// point and normal within a radius from the eye ray's footprint, and a list that keeps every
// cut it made alive until the cache is cleared.
#include "gi/LightCutBucket.h"
#include "gi/LightCutForKDTree.h"
#include "materials/IndirectLightSource.h"

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvex {

class GIWorkerAllocators;
class VirtualLightsTreeNode;

class LightCutCache final : public IndirectLightSource {
public:
    // root is the buffer's tree-root pointer, read anew by every cut; it and the allocators,
    // one per processor, outlive the cache. sceneDiagonal is the world box's diagonal.
    LightCutCache(const VirtualLightsTreeNode* const& root, std::int32_t limit, std::uint32_t resolution,
                  float sceneDiagonal, GIWorkerAllocators& allocators);
    LightCutCache(const LightCutCache&) = delete;
    LightCutCache& operator=(const LightCutCache&) = delete;

    // The nearest cut of the calling worker's group within the search radius, else a new
    // collapsed one. A cut made inside a final gather is kept but never found.
    const LightCutForKDTree* Evaluate(const Ray& ray, const Point& position, const Normal& normal,
                                      float directIntensity, LitMaterial::Sample& lit,
                                      TraceContext& context) override;

    // The render thread's operations, while no tracing pass runs.
    void Clear();
    // Clears the cache when the limit changes.
    void SetCutLimit(std::int32_t limit);
    std::int32_t GetCutLimit() const { return limit_; }
    void SetResolution(std::uint32_t resolution) { resolution_ = resolution; }
    std::uint32_t GetResolution() const { return resolution_; }
    // Light samples still held by kept cuts that are not collapsed.
    std::uint64_t CountCachedLights() const;
    // Collapses every kept cut that is not collapsed yet.
    void UpdateSamples();

    // sqrt(res² x footprint area / (pi x path weight)); 0 for a ray that is no eye ray or has
    // no hit, and where the terms give no number (a zero area at weight 0).
    float SearchRadius(const Ray& ray, float pathWeight) const;
    std::size_t GetGroupCount() const { return groups_.size(); }
    // Cuts kept by group g.
    std::size_t GetKeptCount(std::size_t group) const { return groups_[group]->kept.size(); }

    // (P - 1) / 4 + 1 groups for P processors; worker i belongs to group i / 4.
    static std::size_t GroupCountFor(std::size_t processors) { return (processors - 1) / 4 + 1; }

private:
    struct alignas(64) Group {
        explicit Group(const float& diagonal) : bucket(diagonal) {}

        std::mutex bucketLock;
        LightCutBucketT<LightCutForKDTree> bucket;
        std::mutex keptLock;
        std::vector<boost::shared_ptr<LightCutForKDTree>> kept;
    };

    Group& GroupOfCallingWorker();

    const VirtualLightsTreeNode* const& root_;
    std::int32_t limit_;
    std::uint32_t resolution_;
    float diagonal_;
    GIWorkerAllocators& allocators_;
    std::vector<std::unique_ptr<Group>> groups_;
};

} // namespace Orvex
