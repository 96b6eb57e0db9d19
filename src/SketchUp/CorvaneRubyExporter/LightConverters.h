#pragma once
// The scripts' light objects to light records. A light object carries "@itemID",
// "@castShadows" and "@lightProps", whose object holds the colour, intensity and sizes. The
// records keep their defaults in every field not read here. As the other converters, these
// raise the interpreter's error (TypeError, NoMethodError) when a value is missing or of the
// wrong kind; they free what they built first. Host Ruby thread only.
#include <ruby.h>

#include <memory>

#include "interface/commands/LightMessages.h"

namespace Orvex {

// Point, spot and area lights scale their colour by intensity over this.
inline constexpr float IntensityDivisor = 0.32258f;

// An omni light; a sphere when its "@diameter" is above 0.
std::shared_ptr<Interface::PointLight> PointLightFromRuby(VALUE light);
// A one-sided rectangle of "@width" by "@height".
std::shared_ptr<Interface::PointLight> AreaLightFromRuby(VALUE light);
// A point light with the profile text of its properties' getIESData, when there is one.
std::shared_ptr<Interface::PointLight> IesLightFromRuby(VALUE light);
std::shared_ptr<Interface::SpotLight> SpotLightFromRuby(VALUE light);
// A rectangle when the portal has a "@width", else the triangles of its component's faces.
std::shared_ptr<Interface::PortalLight> LightPortalFromRuby(VALUE portal);

}  // namespace Orvex
