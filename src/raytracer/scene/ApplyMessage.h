#pragma once
// Turns one received message into a change of the scene, the node table, the render settings,
// the engine globals or the renderer. Runs on the render thread only.
#include "interface/Subclassable.h"

namespace Orvex {

struct SceneChangeApplier;

// Every handler ORs the bits of its change into the change-kind word. A type index that names
// no class throws StreamDesync ("Subclassable::apply() called on invalid Subclassable" for 0,
// "Subclassable::apply called on invalid Subclassable" otherwise). A message that names a
// missing node, or a node of the wrong class, is logged and changes nothing. Failures of node
// constructors and of the layers below propagate with nothing changed.
void ApplyMessage(const Interface::Subclassable& message, SceneChangeApplier& applier);

} // namespace Orvex
