#pragma once
// Which counted kind a scene node is, for the scene's statistics report.
#include "scene/SceneStatistics.h"

namespace Orvex {

SceneNodeClass ClassifySceneNode(const SceneNode& node);

} // namespace Orvex
