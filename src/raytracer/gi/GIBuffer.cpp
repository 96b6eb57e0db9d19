/*
 * Turns the scene's lights into cached indirect light. Generate shoots photons into records, keeps
 * only the light samples those records name, builds the tree over the records and puts a cache on
 * the tree's root, which it registers as the indirect light source. Later stages refer to earlier
 * ones, so the destructor unregisters and drops the cache before it releases the samples. Until a
 * cache exists, the calls meant for it do nothing to it.
 */
#include "gi/GIBuffer.h"

#include "foundation/Sample.h"
#include "foundation/StringConversions.h"
#include "framebuffer/FrameBufferProgress.h"
#include "gi/LightCutCache.h"
#include "gi/PhotonShooting.h"
#include "lights/PhotonSampleAllocator.h"
#include "materials/IndirectLightSource.h"
#include "scene/Scene.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace Orvex {

namespace {

// The tree's progress told to render control's reporter.
class TreeProgress final : public GIProgress {
public:
    explicit TreeProgress(FrameBufferProgress& progress) : progress_(progress) {}
    void Begin(const std::string& task, int total) override
    {
        // A negative total would wrap to a huge unsigned value, so it is raised to 0.
        progress_.Begin(ToWideString(task), static_cast<std::uint64_t>(std::max(total, 0)));
    }
    void MaybeReport(int current) override { progress_.SetProgress(static_cast<std::uint64_t>(std::max(current, 0))); }

private:
    FrameBufferProgress& progress_;
};

// Lights take their photon samples from the buffer only while it shoots.
class PhotonAllocatorScope {
public:
    explicit PhotonAllocatorScope(SampleAllocator& allocator) { SetPhotonSampleAllocator(&allocator); }
    ~PhotonAllocatorScope() { SetPhotonSampleAllocator(nullptr); }
    PhotonAllocatorScope(const PhotonAllocatorScope&) = delete;
    PhotonAllocatorScope& operator=(const PhotonAllocatorScope&) = delete;
};

// The first-hit samples go back however shooting ends.
class PhotonListScope {
public:
    PhotonListScope(PhotonLightList& list, SampleAllocator& allocator) : list_(list), allocator_(allocator) {}
    ~PhotonListScope() { FreePhotonLightList(list_, allocator_); }
    PhotonListScope(const PhotonListScope&) = delete;
    PhotonListScope& operator=(const PhotonListScope&) = delete;

private:
    PhotonLightList& list_;
    SampleAllocator& allocator_;
};

} // namespace

float ClusterSceneDiagonal(const Scene& scene)
{
    const BoundingBox& casters = scene.GetShadowCasterBounds();
    return (casters.IsEmpty() ? scene.GetBounds() : casters).DiagonalLength();
}

GIBuffer::GIBuffer(const Scene& scene, bool updateFlag) : scene_(scene), updateFlag_(updateFlag) {}

GIBuffer::~GIBuffer()
{
    // Another cache may have been registered since, so the source is cleared only while it is
    // still this one.
    if (cache_ != nullptr && GetIndirectLightSource() == cache_.get())
        SetIndirectLightSource(nullptr);
    cache_.reset();
    ReleaseSources();
}

void GIBuffer::ReleaseSources()
{
    for (Sample* const source : sources_)
        source->ReleaseTo(photonAllocator_);
    sources_.clear();
}

bool GIBuffer::Generate(std::uint32_t photonBudget, std::int32_t cutLimit, FrameBufferProgress* progress)
{
    {
        PhotonLightList list = CollectPhotonLights(scene_.GetLights());
        // Scopes unwind in reverse, on the early return too: first the lights lose the allocator,
        // then the list gives its samples back to it.
        const PhotonListScope listScope(list, photonAllocator_);
        const PhotonAllocatorScope allocatorScope(photonAllocator_);
        if (!ShootPhotons(list, records_.records, photonBudget, photonAllocator_, sources_))
            return false;
    }
    // Only the sources that records name must outlive shooting.
    std::vector<const Sample*> named;
    named.reserve(records_.records.size());
    for (const VirtualLightRecord* record : records_.records)
        named.push_back(record->GetSource());
    // Sorted by address for the binary searches below. std::less gives pointers a total order,
    // which a plain < does not promise. A source named by several records appears more than once,
    // which does no harm.
    std::sort(named.begin(), named.end(), std::less<>{});
    // A partition and not a removal, because the tail must still hold the unnamed pointers for
    // release. Sources A, B, C, D with B and D named become B, D, A, C; then A and C are released
    // and erased.
    const auto unnamed = std::stable_partition(sources_.begin(), sources_.end(), [&named](const Sample* source) {
        return std::binary_search(named.begin(), named.end(), source, std::less<>{});
    });
    for (auto it = unnamed; it != sources_.end(); ++it)
        (*it)->ReleaseTo(photonAllocator_);
    sources_.erase(unnamed, sources_.end());

    tree_.SetRecords(&records_.records);
    std::optional<TreeProgress> treeProgress;
    if (progress != nullptr)
        treeProgress.emplace(*progress);
    tree_.Build(ClusterSceneDiagonal(scene_), treeProgress ? &*treeProgress : nullptr);
    // Without a root there is nothing to cache; the kept sources wait for the destructor.
    if (tree_.GetRoot() == nullptr)
        return false;
    cache_ = std::make_unique<LightCutCache>(tree_.GetRootReference(), cutLimit, resolution_,
                                             scene_.GetBounds().DiagonalLength(), workerAllocators_);
    SetIndirectLightSource(cache_.get());
    return true;
}

void GIBuffer::SetResolution(std::uint32_t resolution)
{
    // Stored even without a cache, so that a later Generate passes it on. SetCutLimit stores
    // nothing, as Generate takes its limit as an argument.
    resolution_ = resolution;
    if (cache_ != nullptr)
        cache_->SetResolution(resolution);
}

void GIBuffer::SetCutLimit(std::int32_t limit)
{
    if (cache_ != nullptr)
        cache_->SetCutLimit(limit);
}

void GIBuffer::UpdateLightPowers()
{
    // Records go first, so that the tree over them updates from their new powers.
    for (VirtualLightRecord* const record : records_.records)
        record->UpdatePower();
    tree_.UpdatePower();
}

void GIBuffer::ClearLightCutCache()
{
    if (cache_ != nullptr)
        cache_->Clear();
}

void GIBuffer::UpdateSamples()
{
    if (updateFlag_ && cache_ != nullptr)
        cache_->UpdateSamples();
}

std::uint64_t GIBuffer::CountCachedLights() const { return cache_ != nullptr ? cache_->CountCachedLights() : 0; }

} // namespace Orvex
