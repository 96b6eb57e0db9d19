#pragma once
// The scripts' triangle objects to native triangles. A value of the wrong form raises the
// interpreter's error, which leaves these functions as RubyJump. Host Ruby thread only.
#include <ruby.h>

#include "CorvaneRubyExporter/SceneMesh.h"

namespace CorvaneRubyExtension {

// object.to_a, elements 0 to 2 as floats. A result that is not an Array, or that has fewer
// than three numbers, raises TypeError.
Vec3 Vec3FromRuby(VALUE object);
// (1, 1, 1) in place of a (u, v, q) with a component that is not finite or with q zero.
Vec3 SanitiseScale(const Vec3& uvq);
// The triangle object's @points, @normals, @uvs, @back_uvs, @frontScaleUVW, @backScaleUVW
// and @doubleMatItemID; each corner array must be an Array.
SceneTriangle SceneTriangleFromRuby(VALUE triangle);

}  // namespace CorvaneRubyExtension
