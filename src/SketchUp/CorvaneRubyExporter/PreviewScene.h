#pragma once
// The material preview's scene, compiled in: a camera looking down at a ball on a grid floor,
// lit by a sky light and one directional light, with the material under preview on the ball.
#include <cstdint>
#include <memory>

#include "CorvaneRubyExporter/MaterialExport.h"
#include "interface/OrvexInterface.h"
#include "interface/commands/MaterialMessages.h"

namespace PreviewScene {

// Pushes the scene's 48 records, one at a time, into `sender`; the material record is
// readdressed to Orvex::PreviewMaterialAddress, where the preview's maps are bound, and sent
// as it is (the caller sees the new address). The four numbers go to the trace options and
// the sky light. A failing push passes on at
// once. Throws std::invalid_argument, before sending anything, without a material.
void Build(Orvex::OrvexInterface& sender, const std::shared_ptr<Orvex::Interface::Materials::Kiv>& material,
           std::int32_t rayDepth, float minSamples, float maxSamples, std::int32_t skySamples);

}  // namespace PreviewScene
