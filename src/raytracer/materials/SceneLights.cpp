/*
 * The view owns nothing; it comes from the global scene at each call.
 */
#include "materials/SceneLights.h"

#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

std::span<const Light* const> GetSceneLights() { return GetGlobalScene().GetLights(); }

} // namespace Orvex
