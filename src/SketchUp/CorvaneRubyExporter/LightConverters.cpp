/*
 * Turns the scripts' light objects into the renderer's light records. The point, area, IES and
 * spot converters gather their shared values with ReadLight, then read their own extras, and only
 * then build the record through MakeLight, which folds the intensity into the colour. The portal
 * converter reads its own values, keeps the intensity apart from the colour, and may walk the
 * faces of a component into a mesh. Ruby method calls go through Protect, and objects that must
 * outlive several such calls are held with RB_GC_GUARD.
 */
#include "CorvaneRubyExporter/LightConverters.h"

#include <cstdint>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/RubyBoundary.h"
#include "CorvaneRubyExtension/RubyStrings.h"

namespace Orvex {
namespace {

using CorvaneRubyExtension::Protect;

// A Ruby method can raise, and a bare raise would jump over C++ destructors, so the call is made
// inside Protect.
VALUE Call(VALUE object, const char* method) {
  return Protect([object, method] { return rb_funcall(object, rb_intern(method), 0); });
}

VALUE Call(VALUE object, const char* method, VALUE argument) {
  return Protect([object, method, argument] { return rb_funcall(object, rb_intern(method), 1, argument); });
}

// What every point, area, IES and spot light reads the same way, before any record exists.
struct LightReading {
  VALUE props = Qnil;
  std::int32_t address = -1;
  bool castsShadows = false;
  Colour base;
  float intensity = 0;
};

// `intensityName` picks the variable that holds the strength: IES lights keep it in "@dimmer", the
// other three in "@intensity".
LightReading ReadLight(VALUE light, const char* intensityName) {
  LightReading reading;
  reading.props = InstanceVariable(light, "@lightProps");
  const VALUE itemId = InstanceVariable(light, "@itemID");
  const VALUE castShadows = InstanceVariable(light, "@castShadows");
  const VALUE colour = InstanceVariable(reading.props, "@colour");
  const VALUE intensity = InstanceVariable(reading.props, intensityName);
  reading.address = RubySigned(itemId);
  reading.base = ColourFromSketchupColour(colour);
  reading.intensity = RubyFloat(intensity);
  // Only true itself casts shadows.
  reading.castsShadows = castShadows == Qtrue;
  return reading;
}

void SetShadowFlags(Interface::LightCommon& shadow, bool castsShadows) {
  shadow.castShadows = castsShadows ? 1 : 0;
  shadow.castShadowsExtra = castsShadows ? 1 : 0;
}

// The colour scaled by k (alpha unscaled), the address and the shadow flags.
template <class Record>
std::shared_ptr<Record> MakeLight(const LightReading& reading, float k) {
  // `k` is not clamped, so a channel can exceed 1: an intensity of 1.29032 over IntensityDivisor
  // gives k = 4, and a red of 0.5 becomes 2.0.
  auto record = std::make_shared<Record>();
  record->address = reading.address;
  record->colour = {reading.base.r * k, reading.base.g * k, reading.base.b * k, reading.base.a};
  SetShadowFlags(record->shadowSettings, reading.castsShadows);
  return record;
}

void SetSphere(Interface::LightShape& shape, float diameter) {
  // A diameter of 0 or below leaves the record's default shape and sample count in place.
  if (diameter <= 0) return;
  shape.value = diameter;
  shape.samples = 8;
}

struct Triangle {
  Interface::Point3 positions[3];
  Interface::Point3 normals[3];
};

// Polygon `index` (counted from 1) of a host polygon mesh; the normals are looked up by the
// absolute vertex indices of the polygon.
Triangle ReadTriangle(VALUE polygons, VALUE index) {
  Triangle triangle;
  // The polygon number counts from 1, but `at` on the returned arrays counts from 0. Only three
  // corners are read, so the mesh must consist of triangles.
  const VALUE points = Call(polygons, "polygon_points_at", index);
  for (int k = 0; k < 3; ++k) triangle.positions[k] = PointFromRuby(Call(points, "at", INT2FIX(k)));
  const VALUE polygon = Call(polygons, "polygon_at", index);
  for (int k = 0; k < 3; ++k) {
    // SketchUp marks a hidden edge by making the vertex index negative, while the normal is stored
    // under the plain index. A polygon of 1, -2, 3 therefore looks up normals 1, 2 and 3.
    const VALUE vertex = Call(Call(polygon, "at", INT2FIX(k)), "abs");
    triangle.normals[k] = VectorFromRuby(Call(polygons, "normal_at", vertex));
  }
  return triangle;
}

// The triangles of every face among the portal component's entities, one numbering across
// all of them and no point shared between triangles.
Interface::Mesh PortalFaces(VALUE portal) {
  VALUE faceClass = Protect([] {
    const VALUE host = rb_const_get(rb_cObject, rb_intern("Sketchup"));
    return rb_const_get(host, rb_intern("Face"));
  });
  VALUE entities = Call(Call(InstanceVariable(portal, "@entity"), "definition"), "entities");
  const std::int32_t count = RubySigned(Call(entities, "length"));
  Interface::Mesh mesh;
  std::uint32_t triangles = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const VALUE entity = Call(entities, "at", INT2NUM(i));
    // Only faces directly among the entities count; faces inside a nested group are not searched.
    // A component without faces gives an empty mesh.
    if (Call(entity, "is_a?", faceClass) != Qtrue) continue;
    VALUE polygons = Call(entity, "mesh", INT2FIX(4));
    const std::int32_t polygonCount = RubySigned(Call(polygons, "count_polygons"));
    for (std::int32_t j = 1; j <= polygonCount; ++j) {
      const Triangle triangle = ReadTriangle(polygons, INT2NUM(j));
      mesh.points.insert(mesh.points.end(), std::begin(triangle.positions), std::end(triangle.positions));
      mesh.normals.insert(mesh.normals.end(), std::begin(triangle.normals), std::end(triangle.normals));
      // Each triangle appends three points and three normals, so one triple indexes both lists.
      // The counter runs on from face to face: the first triangle gets 0, 1, 2 and the next 3, 4,
      // 5, even when it belongs to another face.
      const Interface::IndexTriple face{3 * triangles, 3 * triangles + 1, 3 * triangles + 2};
      mesh.faces.push_back(face);
      mesh.normalFaces.push_back(face);
      ++triangles;
    }
    // The guard has to follow the last use: it keeps the mesh object visible to Ruby's garbage
    // collector while the loop still calls into it.
    RB_GC_GUARD(polygons);
  }
  RB_GC_GUARD(faceClass);
  RB_GC_GUARD(entities);
  return mesh;
}

}  // namespace

std::shared_ptr<Interface::PointLight> PointLightFromRuby(VALUE light) {
  const LightReading reading = ReadLight(light, "@intensity");
  const float diameter = RubyFloat(InstanceVariable(reading.props, "@diameter"));
  auto record = MakeLight<Interface::PointLight>(reading, reading.intensity / IntensityDivisor);
  SetSphere(record->shape, diameter);
  return record;
}

// The sizes are read before the record is made and are stored as given, without a check for zero
// or negative values.
std::shared_ptr<Interface::PointLight> AreaLightFromRuby(VALUE light) {
  const LightReading reading = ReadLight(light, "@intensity");
  const float width = RubyFloat(InstanceVariable(reading.props, "@width"));
  const float height = RubyFloat(InstanceVariable(reading.props, "@height"));
  auto record = MakeLight<Interface::PointLight>(reading, reading.intensity / IntensityDivisor);
  record->shape.value = Interface::RectangleSize{width, height, 0};
  record->shape.samples = 64;
  record->oneSided = true;
  return record;
}

std::shared_ptr<Interface::PointLight> IesLightFromRuby(VALUE light) {
  const LightReading reading = ReadLight(light, "@dimmer");
  VALUE profile = Call(reading.props, "getIESData");
  // Nil means no profile and is accepted; any other value has to pass the string check before a
  // record is built.
  if (!NIL_P(profile)) CorvaneRubyExtension::RequireString(profile);
  // A dimmer of 100 scales the colour by about 1550, a dimmer of 50 by about 775. IntensityDivisor
  // plays no part here.
  auto record = MakeLight<Interface::PointLight>(reading, reading.intensity * 0.01f * 1550.003f);
  if (!NIL_P(profile)) {
    std::string text = CorvaneRubyExtension::StringBytes(profile);
    // An empty text counts as no profile, so the record's field keeps its default.
    if (!text.empty()) record->iesProfile = std::move(text);
  }
  RB_GC_GUARD(profile);
  return record;
}

// The inner cone grows with the square of the spread and meets the outer cone at 180: a spread of
// 30 gives 5 inside 30, a spread of 90 gives 45 inside 90.
std::shared_ptr<Interface::SpotLight> SpotLightFromRuby(VALUE light) {
  const LightReading reading = ReadLight(light, "@intensity");
  const float spread = RubyFloat(InstanceVariable(reading.props, "@spread"));
  const float diameter = RubyFloat(InstanceVariable(reading.props, "@diameter"));
  auto record = MakeLight<Interface::SpotLight>(reading, reading.intensity / IntensityDivisor);
  // Spread squared over 180, and the spread in degrees.
  record->cone.innerCone = spread * spread * 0.0055555557f;
  record->cone.outerCone = spread;
  record->cone.smoothFalloff = 1;
  SetSphere(record->shape, diameter);
  return record;
}

// Unlike the other lights, the colour is passed on unscaled and the dimmer goes into the record's
// own intensity, so a dimmer of 50 gives 0.5.
std::shared_ptr<Interface::PortalLight> LightPortalFromRuby(VALUE portal) {
  const VALUE props = InstanceVariable(portal, "@lightProps");
  const VALUE itemId = InstanceVariable(portal, "@itemID");
  const VALUE castShadows = InstanceVariable(portal, "@castShadows");
  const VALUE colourValue = InstanceVariable(props, "@colour");
  const VALUE dimmerValue = InstanceVariable(props, "@dimmer");
  const VALUE widthValue = InstanceVariable(props, "@width");
  const std::int32_t address = RubySigned(itemId);
  const Colour colour = ColourFromSketchupColour(colourValue);
  const float dimmer = RubyFloat(dimmerValue) * 0.01f;
  // A portal with a width is a rectangle, whatever faces its component holds.
  const bool rectangle = !NIL_P(widthValue);
  const float width = rectangle ? RubyFloat(widthValue) : 0.0f;
  // The height is read only beside a width, so a portal shaped by its faces needs neither
  // variable.
  const float height = rectangle ? RubyFloat(InstanceVariable(props, "@height")) : 0.0f;
  auto record = std::make_shared<Interface::PortalLight>();
  record->address = address;
  record->colour = {colour.r, colour.g, colour.b, colour.a};
  record->intensity = dimmer;
  if (rectangle)
    record->shape.value = Interface::RectangleSize{width, height, 0};
  else
    record->shape.value = PortalFaces(portal);
  record->shape.samples = 64;
  SetShadowFlags(record->shadowSettings, castShadows == Qtrue);
  record->lightFlags.specularEnabled = 0;
  return record;
}

}  // namespace Orvex
