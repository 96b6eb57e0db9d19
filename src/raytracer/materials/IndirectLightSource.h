#pragma once
// Where lit material samples get the indirect light at their shading point once their direct
// lights are gathered. The GI layer implements it and publishes its source while one exists;
// none while GI is off or not generated. Materials only read the result it hands back.
#include "foundation/Colour.h"
#include "foundation/Vector.h"
#include "materials/Material.h"

#include <atomic>

namespace Orvex {

class Ray;
class TraceContext;

// The indirect light at one point. Once collapsed its colour is final and never changes.
class IndirectLightResult {
public:
    bool IsCollapsed() const { return collapsed_; }
    // (0, 0, 0, 1) until collapsed.
    const Colour& GetResultColour() const { return result_; }

protected:
    IndirectLightResult() = default;
    ~IndirectLightResult() = default;

    Colour result_{0.0f, 0.0f, 0.0f, 1.0f};
    bool collapsed_ = false;
};

class IndirectLightSource {
public:
    // The result for the point, never null; it lives until the source is cleared. ray is the
    // ray whose hit is being shaded, normal the lighting normal, directIntensity the summed
    // mean intensity of the direct light already gathered there. Takes its own locks.
    virtual const IndirectLightResult* Evaluate(const Ray& ray, const Point& position, const Normal& normal,
                                                float directIntensity, LitMaterial::Sample& lit,
                                                TraceContext& context) = 0;

protected:
    ~IndirectLightSource() = default;
};

namespace detail {
inline std::atomic<IndirectLightSource*> activeIndirectLightSource{nullptr};
} // namespace detail

// Changed on the render thread only, while no tracing pass runs.
inline IndirectLightSource* GetIndirectLightSource()
{
    return detail::activeIndirectLightSource.load(std::memory_order_acquire);
}
inline void SetIndirectLightSource(IndirectLightSource* source)
{
    detail::activeIndirectLightSource.store(source, std::memory_order_release);
}

} // namespace Orvex
