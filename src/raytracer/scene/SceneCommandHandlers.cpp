/*
 * Applies scene-wide messages to the global scene, the engine globals and the render thread's
 * handle. Handlers that change what is rendered record it with AddChangeKind, and several first
 * compare the message with the current state so that a repeat records nothing. Messages that name
 * a node by address look it up in the applier's node table; a missing node or one of the wrong
 * kind ends the handler before it alters anything. Clearing the scene withdraws the commit, and a
 * later commit message gives it back. The applier's nodeTable and renderer must be set for the
 * handlers that use them.
 */
#include "scene/SceneCommandHandlers.h"

#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "scene/ImagePipeline.h"
#include "scene/KDTreeBuildProgress.h"
#include "scene/MaterialLayer.h"
#include "scene/MessageColour.h"
#include "scene/NamedTimer.h"
#include "scene/NodeLookup.h"
#include "scene/PendingImageSave.h"
#include "scene/RenderSideHandshake.h"
#include "scene/RendererInterface.h"
#include "scene/Scene.h"
#include "scene/SceneChangeApplier.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneStatistics.h"

#include <atomic>
#include <memory>

namespace Orvex {

namespace {

// The file is directly inside the folder: no other folder, no way out of it.
bool IsDirectlyInside(const std::wstring& file, const std::wstring& folder)
{
    // The folder has to end in a slash, so that "cache" cannot match "cache2/a". With the folder
    // "d/cache/", the file "d/cache/a" passes, while "d/cache/sub/a", "d/cache/.." and "d/cache/"
    // itself fail.
    if (folder.empty() || folder.back() != L'/' || file.size() <= folder.size() ||
        file.compare(0, folder.size(), folder) != 0)
        return false;
    const std::wstring name = file.substr(folder.size());
    return name.find(L'/') == std::wstring::npos && name != L"." && name != L"..";
}

} // namespace

void ApplyClearScene(SceneChangeApplier& applier)
{
    // The commit is withdrawn first, so IsSceneReady is false while the scene is being emptied.
    SetSceneCommitted(false);
    Scene& scene = GetGlobalScene();
    scene.Clear();
    ClearActiveCamera();
    GetSceneStatistics().Reset();
    // The override is dropped before the table lets go of its nodes, so it does not go on naming a
    // material of the old scene.
    SetMaterialOverride({});
    // The unattached root outlives the table: nodes parked under it would otherwise stay alive,
    // unreachable, into every later scene.
    SceneNode& root = GetUnattachedRoot();
    root.RemoveAllChildren();
    NodeTable& table = *applier.nodeTable;
    // The parts are released before the table is cleared, because the table's entries are the way
    // to reach the nodes. An entry may hold an empty reference, hence the test on node.
    if (MaterialLayer* const materials = FindMaterialLayer())
        for (const auto& [address, node] : table.Entries())
            if (node)
                materials->ReleaseParts(*node);
    table.Clear();
    // The scene and the unattached root are the same objects as before, emptied in place. They go
    // back under addresses 0 and 1 so that later messages can find them there.
    table[0] = SceneNodeRef<SceneNode>(&scene);
    table[1] = SceneNodeRef<SceneNode>(&root);
    AddChangeKind(SceneChangeInvalidation::SceneChanged | SceneChangeInvalidation::GIInvalidated);
}

void ApplyCommit()
{
    // The commit alone does not make the scene ready; IsSceneReady also asks for an active camera.
    SetSceneCommitted(true);
    GetSceneStatistics().Print(GetLogstream());
}

void ApplyProgressUpdate(const Interface::UpdateProgress& message)
{
    // Without a registered progress object the message has no effect.
    if (KDTreeBuildProgress* const progress = GetKDTreeBuildProgress())
        progress->SetProgress(message.progress);
}

void ApplyEndOfData(SceneChangeApplier& applier)
{
    // One EndOfData releases the waiting server thread once: the listener disconnects itself.
    struct OneShot {
        // The first call sets the flag and goes on; a repeated or concurrent call finds it set and
        // returns without signalling.
        std::atomic_flag fired;
        boost::signals2::connection connection;
    };
    // The state is shared because the listener runs after this function has returned and needs the
    // connection to take itself off.
    const auto state = std::make_shared<OneShot>();
    state->connection = applier.renderer->ConnectRenderFinished([state] {
        if (state->fired.test_and_set())
            return;
        // The listener is disconnected before the signal, so it is already off when the waiting
        // thread wakes.
        state->connection.disconnect();
        SignalRenderSide();
    });
}

void ApplyGlobalLightAttributes(const Interface::GlobalLightAttributes& message)
{
    Scene& scene = GetGlobalScene();
    // This refers to the scene's own attributes, so the comparison has to come before they are
    // overwritten.
    const Interface::GlobalLightAttributes& current = scene.GetGlobalLightAttributes();
    if (message.lightScale == current.lightScale && message.lightColour == current.lightColour &&
        message.lightColour2 == current.lightColour2)
        return;
    scene.SetGlobalLightAttributes(message);
    AddChangeKind(SceneChangeInvalidation::LightingChanged);
}

void ApplyGlobalBackgroundAttributes(SceneChangeApplier& applier, const Interface::GlobalBackgroundAttributes& message)
{
    // The map is resolved before the background is touched. A bad map address therefore drops the
    // whole message, its colour and multiplier included.
    ColourMap2D* map = nullptr;
    if (message.useMap) {
        SceneNode* const node = FindAddressedNode(*applier.nodeTable, message.mapAddress, "GlobalBackgroundAttributes");
        if (node == nullptr)
            return;
        map = GetMaterialLayer().AsColourMap(*node);
        if (map == nullptr) {
            LogWrongKind("GlobalBackgroundAttributes", message.mapAddress, "colour map");
            return;
        }
    }
    Background& background = GetGlobalScene().GetBackground();
    bool changed = false;
    // With useMap off the stored map stays in place and just the flag below goes off.
    if (message.useMap && background.GetMap() != map) {
        background.SetMap(map);
        changed = true;
    }
    const Colour colour = ToColour(message.colour);
    if (!(background.colour == colour)) {
        background.colour = colour;
        changed = true;
    }
    if (background.intensity != message.multiplier) {
        background.intensity = message.multiplier;
        changed = true;
    }
    // The stored flag is tested against 0 first, so that any nonzero value counts as on when
    // compared with the message's flag.
    if ((background.useMap != 0) != message.useMap) {
        background.useMap = message.useMap;
        changed = true;
    }
    if (changed)
        AddChangeKind(SceneChangeInvalidation::SceneChanged);
}

void ApplySaveImageAs(SceneChangeApplier& applier, const Interface::SaveImageAs& message)
{
    // The save is requested whether or not the messages behind this one are applied now.
    RequestImageSave(message.path, message.alpha, message.exitAfterSave);
    if (!message.continueApplying)
        applier.stop = true;
}

void ApplyStartFinalImageTimer(const Interface::StartFinalImageTimer& message)
{
    StartNamedTimer(message.timerName);
}

void ApplyPurgeTextureCacheFile(const Interface::PurgeTextureCacheFile& message)
{
    // The message names a source texture; only its cache file may be touched, never the source.
    MaterialLayer& layer = GetMaterialLayer();
    const std::wstring cacheFile = layer.GetTextureCacheFile(message.path);
    // An empty cache file name or an empty folder fails this check as well, and the message is
    // then logged and dropped.
    if (!IsDirectlyInside(cacheFile, layer.GetTextureCacheFolder())) {
        GetLogstream() << "PurgeTextureCacheFile ignored: the cache file of " << ToUtf8(message.path)
                       << " is not in the texture cache folder" << std::endl;
        return;
    }
    layer.PurgeTextureCacheFile(cacheFile);
}

void ApplyCancelRender(SceneChangeApplier& applier)
{
    applier.renderer->CancelRender();
    applier.stop = true;
}

void ApplyMakeMovie(const Interface::MakeMovie& message)
{
    // The frame rate is a fraction, for example 30000 / 1001 for about 29.97 frames per second. A
    // failed write is logged and does not stop the messages behind it.
    const bool written =
        GetImagePipeline().WriteMovie(message.path, message.frames, message.frameRateNumerator, message.frameRateDenominator);
    GetLogstream() << (written ? "Wrote movie file: " : "Failed to write movie file: ") << ToUtf8(message.path)
                   << std::endl;
}

void ApplyMaterialOverride(SceneChangeApplier& applier, const Interface::MaterialOverride& message)
{
    // Address 0 belongs to the scene itself, so here it can stand for no override. This path
    // records the change even when no override was in place.
    if (message.material == 0) {
        SetMaterialOverride({});
        AddChangeKind(SceneChangeInvalidation::SceneChanged);
        return;
    }
    SceneNode* const node = FindAddressedNode(*applier.nodeTable, message.material, "MaterialOverride");
    if (node == nullptr)
        return;
    Material* const material = GetMaterialLayer().AsMaterial(*node);
    if (material == nullptr) {
        LogWrongKind("MaterialOverride", message.material, "material");
        return;
    }
    // This refers to the global that SetMaterialOverride overwrites, so the comparison must be
    // made before that call.
    const MaterialOverride& current = GetMaterialOverride();
    if (current.material != material || current.overrideAll != message.overrideAll)
        AddChangeKind(SceneChangeInvalidation::SceneChanged);
    SetMaterialOverride({material, message.overrideAll});
}

} // namespace Orvex
