/*
 * Declares one handler for each message that edits the tree or a node's attributes, each given the
 * applier to work through and a message it can only read.
 */
#pragma once
// Handlers of the messages that change the tree or the attributes of nodes named by address.
#include "interface/commands/SceneStructureMessages.h"

namespace Orvex {

// The handlers take the applier by reference, so a forward declaration is enough here. A source
// file that uses its members has to include scene/SceneChangeApplier.h itself.
struct SceneChangeApplier;

void ApplySetParent(SceneChangeApplier& applier, const Interface::SetParent& message);
void ApplySetName(SceneChangeApplier& applier, const Interface::SetName& message);
void ApplySetMap(SceneChangeApplier& applier, const Interface::SetMap& message);
void ApplySetTransform(SceneChangeApplier& applier, const Interface::SetTransform& message);
void ApplySetDoubleSided(SceneChangeApplier& applier, const Interface::SetDoubleSided& message);
void ApplySetMaterial(SceneChangeApplier& applier, const Interface::SetMaterial& message);
void ApplySetOpacity(SceneChangeApplier& applier, const Interface::SetOpacity& message);
void ApplySetActiveCamera(SceneChangeApplier& applier, const Interface::SetActiveCamera& message);
void ApplyDeleteNode(SceneChangeApplier& applier, const Interface::DeleteNode& message);
void ApplyActivateSectionPlane(SceneChangeApplier& applier, const Interface::ActivateSectionPlane& message);

} // namespace Orvex
