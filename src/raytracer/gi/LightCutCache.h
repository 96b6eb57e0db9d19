#pragma once
// The light-cut cache of the scene's GI buffer, as lit materials ask it for the indirect light
// at a shading point after their direct lights. The buffer publishes its cache while the cache
// exists; none while GI is off or not generated.
#include "foundation/Ray.h"
#include "foundation/Vector.h"

#include <atomic>

namespace Orvex {

class ILitSample;
class LightCutForKDTree;
class TraceContext;

class LightCutCache {
public:
    // The cached or newly built light cut for the point (at least 4-byte aligned); takes its
    // own locks.
    virtual const LightCutForKDTree* Evaluate(const Ray& ray, const Point& position, const Normal& normal,
                                              float directIntensity, const ILitSample& lit,
                                              TraceContext& context) = 0;

protected:
    ~LightCutCache() = default;
};

namespace detail {
inline std::atomic<LightCutCache*> activeLightCutCache{nullptr};
} // namespace detail

// Changed on the render thread only, while no tracing pass runs.
inline LightCutCache* GetActiveLightCutCache() { return detail::activeLightCutCache.load(std::memory_order_acquire); }
inline void SetActiveLightCutCache(LightCutCache* cache)
{
    detail::activeLightCutCache.store(cache, std::memory_order_release);
}

} // namespace Orvex
