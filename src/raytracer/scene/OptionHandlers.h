#pragma once
// Handlers of the option messages: the pixel filter, exposure, colour correction and the values
// kept in the render settings.
#include "interface/commands/LightMessages.h"
#include "interface/commands/OptionMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace Orvex {

struct SceneChangeApplier;

void ApplyFilter(SceneChangeApplier& applier, const Interface::Filter& message);
void ApplyExposureControl(SceneChangeApplier& applier, const Interface::ExposureControl& message);
void ApplyImageOptions(const Interface::ImageOptions& message);
void ApplyElementOptions(const Interface::ElementOptions& message);
void ApplyGIOptions(const Interface::GIOptions& message);
void ApplyOcclusionOptions(const Interface::OcclusionOptions& message);
void ApplyTraceOptions(const Interface::TraceOptions& message);
void ApplyColourOptions(const Interface::ColourOptions& message);
void ApplyAmbientLighting(const Interface::AmbientLighting& message);
void ApplySectionPlanesEnabled(const Interface::SectionPlanesEnabled& message);

} // namespace Orvex
