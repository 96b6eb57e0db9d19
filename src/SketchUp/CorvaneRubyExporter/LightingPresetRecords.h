#pragma once
// The records that turn one lighting preset (sun, sky, background, ground plane, chalk
// render) into lights, maps, materials and deletions, sent through the exporter in the order
// the renderer expects them, then flushed. A failed send passes on; what was sent before it
// stays sent. Host Ruby thread only.
#include "CorvaneRubyExporter/LightingPresets.h"
#include "CorvaneRubyExporter/RubyExporter.h"

namespace Orvex {

// The sky light's intensity for a darkness factor: the parabola through (0, 0), (0.45, 4)
// and (1, 8).
float SkyCurve(float darkness);

void SendLightingPresets(const LightingPresets& presets, RubyExporter& exporter);

}  // namespace Orvex
