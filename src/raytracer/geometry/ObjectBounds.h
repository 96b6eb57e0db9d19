#pragma once

#include "foundation/BoundingBox.h"
#include "scene/TransformPair.h"

namespace Orvex {

// A box in the object's own space and the pair that places it in the world. An
// object whose box is already in world space gives the identity pair.
struct ObjectBounds {
    BoundingBox box;
    TransformPair transform = TransformPair::Identity();
};

} // namespace Orvex
