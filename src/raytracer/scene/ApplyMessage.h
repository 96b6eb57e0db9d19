#pragma once
// Turns one received message into a change of the scene, the node table, the render settings,
// the engine globals or the renderer. Runs on the render thread only.
#include "interface/Subclassable.h"

namespace Orvex {

struct SceneChangeApplier;

// Every handler ORs the bits of its change into the change-kind word. A message that names a
// missing node, or a node of the wrong class, is logged and changes nothing. A message that
// fails (a type index that names no class, a node constructor that throws, a substitution that
// a reference refuses) is dropped with the log line "Message of type <n> dropped: " and the
// failure's text; only std::bad_alloc propagates.
void ApplyMessage(const Interface::Subclassable& message, SceneChangeApplier& applier);

} // namespace Orvex
