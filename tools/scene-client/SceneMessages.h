#pragma once
// What a scene of the scene client is asked for, and the messages every scene builds itself
// with: nodes under the scene root, materials assigned, the camera and the closing requests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/Subclassable.h"
#include "interface/commands/MessageTypeList.h"

namespace scene_client {

struct SampleSceneOptions {
  std::uint16_t width = 160;
  std::uint16_t height = 120;
  // Per pixel, the least and the most.
  float samples = 1;
  std::wstring imagePath;  // SaveImageAs; its extension selects the format
  bool withCamera = true;
  // False leaves the renderer running once the image is saved.
  bool exitAfterSave = true;
};

using Message = std::shared_ptr<Orvex::Interface::Subclassable>;
using Messages = std::vector<Message>;

template <class T>
std::shared_ptr<T> Addressed(std::int32_t address) {
  auto message = std::make_shared<T>();
  message->address = address;
  return message;
}

Message UnderScene(std::int32_t child);
Message AssignMaterial(std::int32_t node, std::int32_t material);
// Moves the node to `position` without turning it.
Message PlaceAt(std::int32_t node, const Orvex::Interface::Point3& position);

// A perspective camera at `position` looking at `target`, world z up, made the active one.
// `depth` is the distance of the unit-high image plane: larger is narrower.
void AppendCamera(Messages& messages, std::int32_t address, const Orvex::Interface::Point3& position,
                  const Orvex::Interface::Point3& target, float depth, const SampleSceneOptions& options);

// Commit, SaveImageAs (continue applying) and EndOfData.
void AppendSaveAndEnd(Messages& messages, const SampleSceneOptions& options);

}  // namespace scene_client
