#pragma once
// Everything the indirect-lighting pass builds for the current scene: the virtual point lights
// left by photons, the virtual-lights tree over them, the light-cut cache that lit materials
// ask for indirect light, and the allocators of photon and GI samples. Created, generated,
// adjusted and destroyed on the render thread between tracing passes; while it has a cache,
// that cache is the materials' indirect-light source.
#include "foundation/SampleAllocator.h"
#include "gi/GIWorkerAllocators.h"
#include "gi/VirtualLightRecord.h"
#include "gi/VirtualLightsTree.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {

class FrameBufferProgress;
class LightCutCache;
class Sample;
class Scene;

class GIBuffer {
public:
    // Over the scene's light list; updateFlag lets display updates refresh the cached cuts.
    GIBuffer(const Scene& scene, bool updateFlag);
    ~GIBuffer();
    GIBuffer(const GIBuffer&) = delete;
    GIBuffer& operator=(const GIBuffer&) = delete;

    // Shoots the photon budget, builds the tree and the cache; false leaves no cache (no
    // photon shot, none deposited, or the build was cancelled).
    bool Generate(std::uint32_t photonBudget, std::int32_t cutLimit, FrameBufferProgress* progress = nullptr);

    bool HasLightCutCache() const { return cache_ != nullptr; }
    LightCutCache* GetLightCutCache() const { return cache_.get(); }
    std::uint32_t GetResolution() const { return resolution_; }
    bool GetUpdateFlag() const { return updateFlag_; }
    // Also the cache's, when there is one.
    void SetResolution(std::uint32_t resolution);
    // A different limit clears the cached cuts.
    void SetCutLimit(std::int32_t limit);
    // Light colours changed: the records' and the tree's powers from the photons' sources.
    void UpdateLightPowers();
    void ClearLightCutCache();
    // Re-evaluates the cached cuts when the update flag is set.
    void UpdateSamples();
    std::uint64_t CountCachedLights() const;

    // The calling worker's allocator of GI samples.
    SampleAllocator& WorkerAllocator() { return workerAllocators_.ForCurrentWorker(); }
    const std::vector<VirtualLightRecord*>& GetRecords() const { return records_.records; }
    const VirtualLightsTree& GetTree() const { return tree_; }

private:
    void ReleaseSources();

    const Scene& scene_;
    VirtualLightList records_;
    VirtualLightsTree tree_;
    std::unique_ptr<LightCutCache> cache_;
    std::uint32_t resolution_ = 1;
    bool updateFlag_;
    PassThroughAllocator photonAllocator_;
    GIWorkerAllocators workerAllocators_;
    // The lights' photon samples that records name; released with the buffer.
    std::vector<Sample*> sources_;
};

// The scene size the virtual-lights tree clusters by: the diagonal of the shadow casters' box,
// else of the world box when nothing casts shadows.
float ClusterSceneDiagonal(const Scene& scene);

} // namespace Orvex
