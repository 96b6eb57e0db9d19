#pragma once
// Handlers of the commands and of the messages that act on the scene as a whole or on the
// engine globals.
#include "interface/commands/CommandMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"

namespace Orvex {

struct SceneChangeApplier;

void ApplyClearScene(SceneChangeApplier& applier);
void ApplyCommit();
void ApplyProgressUpdate(const Interface::UpdateProgress& message);
void ApplyEndOfData(SceneChangeApplier& applier);
void ApplyGlobalLightAttributes(const Interface::GlobalLightAttributes& message);
void ApplyGlobalBackgroundAttributes(SceneChangeApplier& applier, const Interface::GlobalBackgroundAttributes& message);
void ApplySaveImageAs(SceneChangeApplier& applier, const Interface::SaveImageAs& message);
void ApplyStartFinalImageTimer(const Interface::StartFinalImageTimer& message);
void ApplyPurgeTextureCacheFile(const Interface::PurgeTextureCacheFile& message);
void ApplyCancelRender(SceneChangeApplier& applier);
void ApplyMakeMovie(const Interface::MakeMovie& message);
void ApplyMaterialOverride(SceneChangeApplier& applier, const Interface::MaterialOverride& message);

} // namespace Orvex
