/*
 * Holds the process-wide state that the message handlers and the renderer share. The scene, the
 * unattached root and the active camera live in one object made on first use; the rest are plain
 * variables here. Of those, committed and skipWait are atomic, while the others have no locking of
 * their own. Change bits pile up in one word until it is reset.
 */
#include "scene/SceneGlobals.h"

#include "foundation/FirstUse.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

#include <algorithm>
#include <atomic>

namespace Orvex {

namespace {

// Any re-targeting of the active camera's ring restarts the render.
class ActiveCameraWatcher final : public detail::update_callback<SceneNode> {
public:
    void ReferenceReplaced(SceneNode* oldNode, SceneNode*) override
    {
        // Without the null test, a null old node would match an active camera that is not set.
        if (oldNode != nullptr && oldNode == GetActiveCamera())
            AddChangeKind(SceneChangeInvalidation::SceneChanged);
    }
};

struct GlobalsPrivateInternals {
    // Scene::SetParent compares a parent's address with 1 to tell the unattached root, so the root
    // must carry it from the start.
    GlobalsPrivateInternals() : scene(MakeNode<Scene>()), root(MakeNode<SceneNode>()) { root->SetAddress(1); }

    // Released in reverse: active camera, root, scene.
    SceneNodeRef<Scene> scene;
    SceneNodeRef<SceneNode> root;
    SceneNodeRef<Camera> activeCamera;
    ActiveCameraWatcher watcher;
};

GlobalsPrivateInternals& MakeInternals()
{
    static GlobalsPrivateInternals internals;
    return internals;
}

GlobalsPrivateInternals& Internals()
{
    return OnFirstUse<GlobalsPrivateInternals, MakeInternals>();
}

std::atomic<bool> committed{false};
std::atomic<bool> skipWait{false};
SceneChangeInvalidation changeKindWord;
MaterialOverride materialOverride;
ColourMap2D* reflectionEnvironmentMap = nullptr;
KDTreeBuildProgress* kdTreeBuildProgress = nullptr;
Vector2 globalPixelStep;

bool ContainsFacingNode(const SceneNode& root)
{
    // The explicit stack keeps a deep tree from using up the call stack, and the first facing node
    // ends the search.
    std::vector<const SceneNode*> pending{&root};
    while (!pending.empty()) {
        const SceneNode& node = *pending.back();
        pending.pop_back();
        if (node.FacesCamera())
            return true;
        for (const SceneNodeRef<SceneNode>& child : node.GetChildren())
            pending.push_back(child.Get());
    }
    return false;
}

} // namespace

Scene& GetGlobalScene()
{
    return *Internals().scene;
}

SceneNode& GetUnattachedRoot()
{
    return *Internals().root;
}

Camera* GetActiveCamera()
{
    return Internals().activeCamera.Get();
}

void SetActiveCamera(Camera& camera)
{
    GlobalsPrivateInternals& internals = Internals();
    // The watcher travels with the reference, so that a later replacement of the camera node is
    // noticed. The reference is stored before the facing nodes are turned, as they have to turn to
    // the new camera.
    internals.activeCamera = SceneNodeRef<Camera>(&camera, &internals.watcher);
    TurnFacingNodesToActiveCamera();
}

void TurnFacingNodesToActiveCamera()
{
    Scene& scene = GetGlobalScene();
    scene.UpdateWorldTransform(false);
    // A scene without facing nodes is not marked as changed here, since a new camera does not move
    // anything in it.
    if (ContainsFacingNode(scene))
        scene.ChildChanged();
}

void ClearActiveCamera()
{
    Internals().activeCamera = SceneNodeRef<Camera>();
    // The flag stays up until SetSkipWait lowers it.
    skipWait = true;
}

bool IsSceneCommitted()
{
    return committed;
}

void SetSceneCommitted(bool value)
{
    committed = value;
}

bool IsSceneReady()
{
    // Both are needed: ApplyClearScene takes away the commit and the camera, so a new commit alone
    // leaves the scene not ready.
    return committed && GetActiveCamera() != nullptr;
}

bool GetSkipWait()
{
    return skipWait;
}

void SetSkipWait(bool skip)
{
    skipWait = skip;
}

SceneChangeInvalidation GetChangeKindWord()
{
    return changeKindWord;
}

void ResetChangeKindWord()
{
    changeKindWord = 0;
}

void AddChangeKind(SceneChangeInvalidation bits)
{
    // Bits are added to those already there, so SceneChanged followed by LightingChanged leaves
    // both set until ResetChangeKindWord.
    changeKindWord |= bits;
}

const MaterialOverride& GetMaterialOverride()
{
    return materialOverride;
}

void SetMaterialOverride(const MaterialOverride& override)
{
    materialOverride = override;
}

ColourMap2D* GetReflectionEnvironmentMap()
{
    return reflectionEnvironmentMap;
}

void SetReflectionEnvironmentMap(ColourMap2D* map)
{
    reflectionEnvironmentMap = map;
}

KDTreeBuildProgress* GetKDTreeBuildProgress()
{
    return kdTreeBuildProgress;
}

void SetKDTreeBuildProgress(KDTreeBuildProgress* progress)
{
    kdTreeBuildProgress = progress;
}

Vector2 GetGlobalPixelStep()
{
    return globalPixelStep;
}

void SetGlobalPixelStep(const Vector2& step)
{
    globalPixelStep = step;
}

} // namespace Orvex
