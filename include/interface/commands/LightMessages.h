#pragma once
// Light sources and the scene-wide light and background values. The shared blocks do not
// follow one order: each message's Fields gives its own.
#include <cstdint>
#include <optional>
#include <string>

#include "interface/Subclassable.h"
#include "interface/commands/FieldBlocks.h"
#include "interface/commands/LightBlocks.h"

namespace Orvex::Interface {

class PointLight : public AddressableSubclass<PointLight> {
 public:
  // Emits only towards the negative side of the local z axis.
  bool oneSided = false;
  // Intensity folded in.
  Colour colour{0, 0, 0, 1};
  LightCommon shadowSettings;
  LightShadow lightFlags;
  LightShape shape;
  // Text of an IES photometric file.
  std::optional<std::string> iesProfile;
};

template <class Io>
void Fields(Io& io, PointLight& m) {
  io(m.address, m.oneSided, m.colour, m.shadowSettings, m.lightFlags, m.shape, m.iesProfile);
}

class SpotLight : public AddressableSubclass<SpotLight> {
 public:
  Colour colour{0, 0, 0, 1};
  LightCommon shadowSettings;
  LightShape shape;
  LightShadow lightFlags;
  LightCone cone;
};

template <class Io>
void Fields(Io& io, SpotLight& m) {
  io(m.address, m.colour, m.shadowSettings, m.shape, m.lightFlags, m.cone);
}

// A sun-like light along the node's transform.
class DirectionalLight : public AddressableSubclass<DirectionalLight> {
 public:
  Colour colour{0, 0, 0, 1};
  LightCommon shadowSettings;
  LightShadow lightFlags;
  // Beam radii rather than angles.
  LightCone cone;
};

template <class Io>
void Fields(Io& io, DirectionalLight& m) {
  io(m.address, m.colour, m.shadowSettings, m.lightFlags, m.cone);
}

// The environment light; its map arrives by SetMap on slot 0.
class SkyLight : public AddressableSubclass<SkyLight> {
 public:
  SkyBody sky;
  LightShadow lightFlags;
};

template <class Io>
void Fields(Io& io, SkyLight& m) {
  io(m.address, m.sky, m.lightFlags);
}

// A window opening through which the sky light is sampled.
class PortalLight : public AddressableSubclass<PortalLight> {
 public:
  Colour colour{1, 1, 1, 1};
  float intensity = 1.0f;
  LightShape shape;
  LightCommon shadowSettings;
  LightShadow lightFlags;
};

template <class Io>
void Fields(Io& io, PortalLight& m) {
  io(m.address, m.colour, m.intensity, m.shape, m.shadowSettings, m.lightFlags);
}

class GlobalLightAttributes : public Subclass<GlobalLightAttributes> {
 public:
  GlobalLightAttributes() = default;
  GlobalLightAttributes(const Colour& lightColour_, const Colour& lightColour2_)
      : lightColour(lightColour_), lightColour2(lightColour2_) {}

  float lightScale = 1.0f;
  Colour lightColour{1, 1, 1, 1};
  Colour lightColour2{0, 0, 0, 1};
};

template <class Io>
void Fields(Io& io, GlobalLightAttributes& m) {
  io(m.lightScale, m.lightColour, m.lightColour2);
}

class GlobalBackgroundAttributes : public Subclass<GlobalBackgroundAttributes> {
 public:
  Colour colour{0, 0, 0, 1};
  float multiplier = 1.0f;
  bool useMap = false;
  // On the wire whether or not useMap is set.
  std::int32_t mapAddress = 0;
};

template <class Io>
void Fields(Io& io, GlobalBackgroundAttributes& m) {
  io(m.colour, m.multiplier, m.useMap, m.mapAddress);
}

class AmbientLighting : public Subclass<AmbientLighting> {
 public:
  AmbientLighting() = default;
  explicit AmbientLighting(const Colour& colour_) : colour(colour_) {}

  Colour colour;
};

template <class Io>
void Fields(Io& io, AmbientLighting& m) {
  io(m.colour);
}

}  // namespace Orvex::Interface
