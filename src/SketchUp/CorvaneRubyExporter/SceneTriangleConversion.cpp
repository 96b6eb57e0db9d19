#include "CorvaneRubyExporter/SceneTriangleConversion.h"

#include <cmath>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/RubyBoundary.h"

namespace CorvaneRubyExtension {
namespace {

// The readers below may raise: they run inside Protect, one for a whole triangle.

// Checked first: reading elements of anything else is undefined in the interpreter's API.
VALUE CornerValue(VALUE array, long k) {
  Check_Type(array, T_ARRAY);
  return rb_ary_entry(array, k);
}

Vec3 ReadVec3(VALUE object) {
  static const ID toA = rb_intern("to_a");
  // A plain Array is its own to_a: the call is skipped for the many corners that are one.
  const bool plainArray = RB_TYPE_P(object, T_ARRAY) && RBASIC_CLASS(object) == rb_cArray;
  const VALUE array = plainArray ? object : rb_funcall(object, toA, 0);
  Check_Type(array, T_ARRAY);
  // Read as rb_ary_entry reads them (nil past the end), without its call per entry.
  const long length = RARRAY_LEN(array);
  const auto entry = [&](long i) { return i < length ? RARRAY_AREF(array, i) : Qnil; };
  const float x = Orvex::RubyFloat(entry(0));
  const float y = Orvex::RubyFloat(entry(1));
  const float z = Orvex::RubyFloat(entry(2));
  return {x, y, z};
}

SceneTriangleCorner ReadCorner(VALUE points, VALUE normals, VALUE uvs, VALUE backUvs, long k) {
  SceneTriangleCorner corner;
  corner.position = ReadVec3(CornerValue(points, k));
  corner.normal = ReadVec3(CornerValue(normals, k));
  corner.frontUVQ = SanitiseScale(ReadVec3(CornerValue(uvs, k)));
  corner.backUVQ = SanitiseScale(ReadVec3(CornerValue(backUvs, k)));
  return corner;
}

void ReadTriangle(VALUE object, SceneTriangle& triangle) {
  // Interned once: a mesh reads these for every one of its triangles.
  static const ID names[] = {rb_intern("@points"),        rb_intern("@normals"),      rb_intern("@uvs"),
                             rb_intern("@back_uvs"),      rb_intern("@frontScaleUVW"), rb_intern("@backScaleUVW"),
                             rb_intern("@doubleMatItemID")};
  const VALUE points = rb_ivar_get(object, names[0]);
  const VALUE normals = rb_ivar_get(object, names[1]);
  const VALUE uvs = rb_ivar_get(object, names[2]);
  const VALUE backUvs = rb_ivar_get(object, names[3]);
  const VALUE frontScale = rb_ivar_get(object, names[4]);
  const VALUE backScale = rb_ivar_get(object, names[5]);
  const VALUE material = rb_ivar_get(object, names[6]);

  triangle.materialId = static_cast<std::int32_t>(Orvex::RubyUnsigned(material));
  if (!NIL_P(frontScale)) triangle.frontScale = ReadVec3(frontScale);
  if (!NIL_P(backScale)) triangle.backScale = ReadVec3(backScale);
  for (long k = 0; k < 3; ++k) triangle.corners[k] = ReadCorner(points, normals, uvs, backUvs, k);
}

}  // namespace

Vec3 Vec3FromRuby(VALUE object) {
  return Protect([object] { return ReadVec3(object); });
}

Vec3 SanitiseScale(const Vec3& uvq) {
  if (!std::isfinite(uvq.x) || !std::isfinite(uvq.y) || !std::isfinite(uvq.z) || uvq.z == 0.0f) return {1, 1, 1};
  return uvq;
}

SceneTriangle SceneTriangleFromRuby(VALUE object) {
  SceneTriangle triangle;
  Protect([object, &triangle] { ReadTriangle(object, triangle); });
  return triangle;
}

}  // namespace CorvaneRubyExtension
