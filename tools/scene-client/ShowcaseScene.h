#pragma once
// The showcase: a small terrace under a daylight sky with its sun, a warm point light, global
// illumination and automatic exposure. On a floor of sandstone tiles (a texture file) stand a
// matte checkered box, a glossy lacquered sphere and a clear glass sphere, before two walls.
#include <string>

#include "scene-client/SceneMessages.h"

namespace scene_client {

// The floor's texture file.
std::wstring ShowcaseTexturePath();

Messages ShowcaseSceneMessages(const SampleSceneOptions& options);

}  // namespace scene_client
