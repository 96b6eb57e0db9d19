/*
 * Builds the messages that scenes have in common. The small helpers return one message each,
 * naming its node by number, while the Append functions push a fixed run onto the caller's list.
 * No state is kept between calls, so the list's order is simply the order of the pushes.
 */
#include "scene-client/SceneMessages.h"

#include <cmath>

namespace scene_client {
namespace {

namespace I = Orvex::Interface;

constexpr std::int32_t SceneAddress = 0;

I::Point3 Minus(const I::Point3& a, const I::Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Operand order matters: x cross y gives +z, swapped it gives -z, which would turn the camera's up
// vector over.
I::Point3 Cross(const I::Point3& a, const I::Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Needs a vector of non-zero length, since it divides by it.
I::Point3 Normalised(const I::Point3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Message UnderScene(std::int32_t child) {
  auto message = std::make_shared<I::SetParent>();
  message->parent = SceneAddress;
  message->child = child;
  return message;
}

Message AssignMaterial(std::int32_t node, std::int32_t material) {
  auto message = Addressed<I::SetMaterial>(node);
  message->value = static_cast<std::uint32_t>(material);
  return message;
}

Message PlaceAt(std::int32_t node, const I::Point3& position) {
  auto message = Addressed<I::SetTransform>(node);
  // Only the translation row is written; the other rows stay as constructed.
  message->transform.rows[3] = {position.x, position.y, position.z};
  return message;
}

// The target must differ from the position and not lie straight above or below it, or a zero
// vector reaches Normalised.
void AppendCamera(Messages& messages, std::int32_t address, const I::Point3& position, const I::Point3& target,
                  float depth, const SampleSceneOptions& options) {
  auto camera = Addressed<I::Camera>(address);
  camera->position = position;
  camera->direction = Normalised(Minus(target, position));
  // Upright: the up vector square to the view direction, in the vertical plane through it.
  camera->up = Normalised(Cross(Cross(camera->direction, I::Point3{0, 0, 1}), camera->direction));
  // Relative to height 1: 160 by 120 gives 1.333, where integer division would give 1.
  camera->imagePlaneWidth = static_cast<float>(options.width) / static_cast<float>(options.height);
  camera->imagePlaneDepth = depth;
  messages.push_back(camera);
  messages.push_back(UnderScene(address));
  messages.push_back(Addressed<I::SetActiveCamera>(address));
}

// Call last, so that the Commit follows the whole scene.
void AppendSaveAndEnd(Messages& messages, const SampleSceneOptions& options) {
  messages.push_back(std::make_shared<I::Commit>());
  auto save = std::make_shared<I::SaveImageAs>();
  save->path = options.imagePath;
  save->continueApplying = true;
  save->exitAfterSave = options.exitAfterSave;
  messages.push_back(save);
  messages.push_back(std::make_shared<I::EndOfData>());
}

}  // namespace scene_client
