#pragma once

// The scene-graph part of the engine globals: the global Scene (address 0), the unattached root
// (address 1), the active camera and the process-wide switches the change handlers set and the
// render thread reads. Built on first use, torn down at exit.

#include "foundation/SceneChangeInvalidation.h"
#include "foundation/Vector.h"

namespace Orvex {

class Camera;
class ColourMap2D;
class KDTreeBuildProgress;
class Material;
class Scene;
class SceneNode;

Scene& GetGlobalScene();
// Nodes parented to it exist in the node table but are not rendered.
SceneNode& GetUnattachedRoot();

// The active camera, or none.
Camera* GetActiveCamera();
// Makes the camera active (the previous one dies when that was its last strong reference) and
// turns the nodes facing the camera toward it.
void SetActiveCamera(Camera& camera);
// Recomputes the world transforms of the global Scene after the active camera changed or turned.
// When some node faces the camera, the Scene's tree no longer bounds it and is dropped; without
// such nodes the tree stays and a camera move costs no rebuild.
void TurnFacingNodesToActiveCamera();
// No active camera; sets the skip-wait flag.
void ClearActiveCamera();

// Set by Commit, cleared by ClearScene and by a cancel.
bool IsSceneCommitted();
void SetSceneCommitted(bool committed);
// Committed and an active camera exists.
bool IsSceneReady();

bool GetSkipWait();
void SetSkipWait(bool skip);

// The change-kind word: zeroed before each application of changes, ORed by every handler.
SceneChangeInvalidation GetChangeKindWord();
void ResetChangeKindWord();
void AddChangeKind(SceneChangeInvalidation bits);

// The material that replaces the materials of hits (not owned), and whether it replaces all.
struct MaterialOverride {
    Material* material = nullptr;
    bool overrideAll = false;
};
const MaterialOverride& GetMaterialOverride();
void SetMaterialOverride(const MaterialOverride& override);

// The environment that materials reflect when nothing else supplies one (not owned).
ColourMap2D* GetReflectionEnvironmentMap();
void SetReflectionEnvironmentMap(ColourMap2D* map);

// Registered by the render machine while it prepares a scene (not owned).
KDTreeBuildProgress* GetKDTreeBuildProgress();
void SetKDTreeBuildProgress(KDTreeBuildProgress* progress);

// 1 / image width and 1 / image height, published when samples are distributed; the camera's
// neighbour rays step by them.
Vector2 GetGlobalPixelStep();
void SetGlobalPixelStep(const Vector2& step);

} // namespace Orvex
