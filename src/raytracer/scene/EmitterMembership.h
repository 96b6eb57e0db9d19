#pragma once
// Keeps a node that emits through its materials (a mesh) in step with the scene's light list when
// its parent, triangles or transform change. The scene and the meshes cannot see materials, so
// the materials layer installs what decides.
namespace Orvex {

class Scene;
class SceneNode;

using EmitterMembershipUpdate = void (*)(SceneNode& node, Scene& scene);

// Null removes it.
void SetEmitterMembershipUpdate(EmitterMembershipUpdate update);

// Nothing while none is installed.
void UpdateEmitterMembership(SceneNode& node, Scene& scene);

} // namespace Orvex
