#pragma once
// The scene's one GI buffer as the render side drives it, and the engine global that holds it.
// The buffer itself comes from the GI layer through the maker installed at start-up.
#include <cstdint>
#include <functional>
#include <memory>

namespace Orvex {

class FrameBufferProgress;
class Scene;

class GIBuffer {
public:
    virtual ~GIBuffer() = default;

    // The light-cut cache exists once the buffer has been generated.
    virtual bool HasLightCutCache() const = 0;
    virtual bool GetFinalGather() const = 0;
    virtual void SetResolution(std::int32_t resolution) = 0;
    // Clears the cache when the limit changes.
    virtual void SetCutLimit(std::int32_t limit) = 0;
    // Colour-only lighting changes: every virtual light's power and the tree bounds in place.
    virtual void UpdateLightPowers() = 0;
    virtual void Generate(std::int32_t photonPaths, std::int32_t cutLimit, FrameBufferProgress* progress) = 0;
    // The light-cut cache's operations; only while it exists.
    virtual void ClearLightCutCache() = 0;
    virtual void UpdateCachedSamples() = 0;
    virtual std::uint64_t CountCachedLights() const = 0;
};

// Builds a buffer over the scene's light list.
using GIBufferMaker = std::function<std::unique_ptr<GIBuffer>(Scene& scene, bool finalGather)>;
void SetGIBufferMaker(GIBufferMaker maker);
// None while no GI layer is installed.
std::unique_ptr<GIBuffer> MakeGIBuffer(Scene& scene, bool finalGather);

// Changed on the render thread only, while no tracing pass runs.
GIBuffer* GetGlobalIllumination();
// The previous buffer is destroyed unless it is the same object.
void SetGlobalIllumination(std::unique_ptr<GIBuffer> buffer);
// A buffer with its light-cut cache exists.
bool HasGICache();

} // namespace Orvex
