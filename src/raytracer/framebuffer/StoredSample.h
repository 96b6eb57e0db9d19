#pragma once
// What the store keeps of a traced sample once its colours are known: where it lies on the
// image plane, the beauty colour and whether the primary ray left the scene. The shading tree
// and the tracing state are gone by then; a two-colour sample's second colour sits beside the
// pixel's list (PixelSample).
#include "foundation/Colour.h"
#include "foundation/Vector.h"

namespace Orvex {

struct StoredSample {
    Vector2 position;
    Colour colour;
    bool leftTheScene = false;
};

} // namespace Orvex
