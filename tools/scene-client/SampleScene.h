#pragma once
// The quad scene: a matte quad facing the camera, lit by a point light between them, then the
// request to save the image and end.
#include <memory>
#include <vector>

#include "interface/Subclassable.h"
#include "scene-client/SceneMessages.h"

namespace scene_client {

// ClearScene, ImageOptions, TraceOptions, the matte and its mesh, a point light, a camera,
// SetActiveCamera, Commit, SaveImageAs (continue; exit after the save unless asked not to) and
// EndOfData.
std::vector<std::shared_ptr<Orvex::Interface::Subclassable>> SampleSceneMessages(const SampleSceneOptions& options);

}  // namespace scene_client
