#pragma once
// Blocks of the light messages: the emitter shape, the shadow and contribution settings, the
// cone and the sky.
#include <cstdint>

#include <boost/variant.hpp>

#include "interface/commands/FieldBlocks.h"
#include "interface/commands/MeshBody.h"

namespace Orvex::Interface {

// Alternative 0 of an emitter shape; a third size of 0 is a flat rectangle.
struct RectangleSize {
  float width = 0, height = 0, thirdSize = 0;

  bool operator==(const RectangleSize&) const = default;
};

template <class Io>
void Fields(Io& io, RectangleSize& s) {
  io(s.width, s.height, s.thirdSize);
}

// Alternative 3 of an emitter shape.
struct CuboidSize {
  float width = 0, height = 0, depth = 0;

  bool operator==(const CuboidSize&) const = default;
};

template <class Io>
void Fields(Io& io, CuboidSize& s) {
  io(s.width, s.height, s.depth);
}

// Alternatives in wire order: rectangle, mesh, sphere diameter, rectangular cuboid.
using EmitterShape = boost::variant<RectangleSize, Mesh, float, CuboidSize>;

struct LightShape {
  EmitterShape value;
  // Samples taken on the emitter.
  std::int32_t samples = 0;

  bool operator==(const LightShape&) const = default;
};

// An alternative index outside 0 to 3 reads nothing and keeps the shape.
template <class Io>
void Fields(Io& io, LightShape& s) {
  io(s.value, s.samples);
}

// Settings of the light's shadow-casting part.
struct LightCommon {
  std::uint8_t castShadows = 1;
  std::uint8_t castShadowsExtra = 0;
  Colour shadowTint{0, 0, 0, 1};
  float shadowDensity = 1.0f;
  std::uint8_t tintVisibility = 0;
  float commonValue1 = 0;
  float commonValue2 = 0;
  std::uint8_t shadowRayFlag = 1;
  std::uint8_t commonFlag2 = 1;

  bool operator==(const LightCommon&) const = default;
};

template <class Io>
void Fields(Io& io, LightCommon& c) {
  io(c.castShadows, c.castShadowsExtra, c.shadowTint, c.shadowDensity, c.tintVisibility, c.commonValue1,
     c.commonValue2, c.shadowRayFlag, c.commonFlag2);
}

// Which shading terms the light reaches.
struct LightShadow {
  float shadowValue1 = 0;
  float shadowValue2 = 0;
  std::uint8_t diffuseEnabled = 1;
  std::uint8_t specularEnabled = 1;
  std::uint8_t shadowFlag = 0;

  bool operator==(const LightShadow&) const = default;
};

template <class Io>
void Fields(Io& io, LightShadow& s) {
  io(s.shadowValue1, s.shadowValue2, s.diffuseEnabled, s.specularEnabled, s.shadowFlag);
}

// The directional part of spot and directional lights.
struct LightCone {
  float innerCone = 0;
  float outerCone = 0;
  std::uint8_t lightOutsideCone = 0;
  // 0 circular, 1 rectangular.
  std::int32_t coneShape = 0;
  float coneAspect = 1.0f;
  std::uint8_t smoothFalloff = 0;

  bool operator==(const LightCone&) const = default;
};

template <class Io>
void Fields(Io& io, LightCone& c) {
  io(c.innerCone, c.outerCone, c.lightOutsideCone, c.coneShape, c.coneAspect, c.smoothFalloff);
}

struct SkyBody {
  Point3 skyVector;
  float skyScale = 1.0f;
  // 0: the scene's background is the sky; otherwise the sky light's own map and colour.
  std::int32_t skyKind = 1;
  Colour skyColour{0, 0, 0, 1};
  std::uint8_t skyCastShadows = 1;
  std::int32_t skySamples = 4;
  std::uint8_t skySampleSplit = 0;
  float skyValue = 0;
  std::uint8_t reflectedEnvironment = 0;

  bool operator==(const SkyBody&) const = default;
};

template <class Io>
void Fields(Io& io, SkyBody& s) {
  io(s.skyVector, s.skyScale, s.skyKind, s.skyColour, s.skyCastShadows, s.skySamples, s.skySampleSplit, s.skyValue,
     s.reflectedEnvironment);
}

}  // namespace Orvex::Interface
