#pragma once
// A small scene as a client sends it: a matte quad facing the camera, lit by a point light
// between them, then the request to save the image and end.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/Subclassable.h"

namespace scene_client {

struct SampleSceneOptions {
  std::uint16_t width = 160;
  std::uint16_t height = 120;
  std::wstring imagePath;  // SaveImageAs; its extension selects the format
  bool withCamera = true;
};

// ClearScene, ImageOptions, TraceOptions, the matte and its mesh, a point light, a camera,
// SetActiveCamera, Commit, SaveImageAs (continue, exit after the save) and EndOfData.
std::vector<std::shared_ptr<Orvex::Interface::Subclassable>> SampleSceneMessages(const SampleSceneOptions& options);

}  // namespace scene_client
