#pragma once
#include "foundation/SceneChangeInvalidation.h"

namespace Orvex {

// The change-kind word as the render thread acts on it: when the render settings always
// retrace, anything that affects lighting also restarts the render.
SceneChangeInvalidation GetChangeFlags();

} // namespace Orvex
