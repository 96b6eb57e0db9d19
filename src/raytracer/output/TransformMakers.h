#pragma once
// Scale and rotation transforms with their inverses.
#include "foundation/Vector.h"
#include "scene/TransformPair.h"

namespace Orvex {

// diag(a, b, c) and diag(1/a, 1/b, 1/c).
TransformPair MakeScaleTransform(float a, float b, float c);
// About a unit axis by the angle (radians), right-handed with row vectors; the inverse is the
// transpose.
TransformPair MakeRotationTransform(const Vector3& axis, float angle);

} // namespace Orvex
