#pragma once
// The two blocks that place every colour map in texture space.
#include <cstdint>

#include "interface/commands/FieldBlocks.h"

namespace Orvex::Interface {

struct MapCommon {
  std::int32_t mapInt1 = 0;
  std::int32_t mapInt2 = 0;
  // Lookup by direction: 1 spherical, 2 cylindrical, 3 angular, 4 and 5 image position.
  std::int32_t environmentMapping = 0;
  // Lookup at a surface point: 0 or 1 texture coordinates, 2 position, 3 projective coordinates.
  std::int32_t coordinateSource = 0;
  std::int32_t channel = 0;
  std::uint8_t channelCheck = 0;
  std::uint8_t transformAboutOrigin = 0;
  Point3 uvwOffset;
  Point3 uvwScale{1, 1, 1};
  Point3 uvwRotation;
  std::uint8_t mirrorU = 0;
  std::uint8_t mirrorV = 0;
  std::uint8_t tileU = 0;
  std::uint8_t tileV = 0;
  float blur = 0;
  float blurOffset = 0;
  // 1 takes (v, w, u), 2 takes (w, u, v), others keep (u, v, w).
  std::int32_t coordinatePlane = 0;

  bool operator==(const MapCommon&) const = default;
};

template <class Io>
void Fields(Io& io, MapCommon& m) {
  io(m.mapInt1, m.mapInt2, m.environmentMapping, m.coordinateSource, m.channel, m.channelCheck,
     m.transformAboutOrigin, m.uvwOffset, m.uvwScale, m.uvwRotation, m.mirrorU, m.mirrorV, m.tileU, m.tileV, m.blur,
     m.blurOffset, m.coordinatePlane);
}

// Noise that perturbs the texture coordinates.
struct MapCommon2 {
  std::uint8_t uvNoise = 0;
  std::uint8_t uvNoiseAnimate = 0;
  float uvNoiseAmount = 0;
  std::int32_t uvNoiseLevels = 0;
  float uvNoiseSize = 0;
  float uvNoisePhase = 0;

  bool operator==(const MapCommon2&) const = default;
};

template <class Io>
void Fields(Io& io, MapCommon2& m) {
  io(m.uvNoise, m.uvNoiseAnimate, m.uvNoiseAmount, m.uvNoiseLevels, m.uvNoiseSize, m.uvNoisePhase);
}

}  // namespace Orvex::Interface
