#pragma once
// A weak reference that follows a node through replacements in place and is cleared when the
// node dies.
#include "scene/SceneNode.h"

namespace Orvex {

// Makes the weak member refer to the node.
void ReferToWeakly(weak_updateable_ptr<SceneNode, SceneNode>& weak, SceneNode& node);

} // namespace Orvex
