#pragma once
// The beam falloff of spot and directional lights: a smooth step or a power law between an
// inner fraction of the beam and its edge, over a circular or rectangular cross-section.
#include "foundation/SceneChangeInvalidation.h"
#include "interface/commands/LightBlocks.h"

#include <cstdint>

namespace Orvex::LightTrait {

struct DirectionalLight {
    // The cone block as it arrives; the lights convert inner and size in their constructors.
    explicit DirectionalLight(const Interface::LightCone& cone);

    float inner;            // the inner fraction of the beam
    float size;             // the beam's extent that normalises sample coordinates
    bool shadowsInsideOnly; // no falloff factor; shadows only where it is positive
    std::int32_t shape;     // 0 circular, 1 rectangular
    float aspect;
    bool powerMode;
    float power; // ln 0.5 / ln(1 - inner) in power mode with inner > 0, else 0
};

} // namespace Orvex::LightTrait

namespace Orvex {

// The factor at beam coordinates (a, b), already divided by the size: 1 inside the inner
// fraction, 0 beyond the edge, and 0 where the coordinates are not numbers (a beam of size 0).
float LightShapeFalloff(const LightTrait::DirectionalLight& falloff, float a, float b);

// Stores the inner fraction and, in power mode, the power that halves the intensity there.
void SetFalloffInner(LightTrait::DirectionalLight& falloff, float inner);

// Exchanges the beam settings that differ (LightingChanged each), then recomputes the power
// of both records.
SceneChangeInvalidation SwapLightFalloffIfChanged(LightTrait::DirectionalLight& a, LightTrait::DirectionalLight& b);

} // namespace Orvex
