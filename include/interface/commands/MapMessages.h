#pragma once
// The colour map messages: every map is an address, the two placement blocks, then its own
// fields. Slot n of a map is bound with SetMap; a bound map replaces the field that falls back
// for that slot.
#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "interface/MessageTypeRegistry.h"
#include "interface/Subclassable.h"
#include "interface/commands/FieldBlocks.h"
#include "interface/commands/MapBlocks.h"

namespace Orvex::Interface {

class Map : public Subclassable, public Addressable {
 public:
  MapCommon mapCommon;
  MapCommon2 mapCommon2;

 protected:
  // `self` is the concrete map class, whose index the message takes.
  explicit Map(const std::type_info& self) : Subclassable(MessageTypeRegistry::Instance().IndexOf(self)) {}
};

template <class Io>
void Fields(Io& io, Map& m) {
  io(m.address, m.mapCommon, m.mapCommon2);
}

namespace Maps {

class Checker : public Map {
 public:
  Checker() : Map(typeid(Checker)) {}

  Colour colour1{0, 0, 0, 1};
  Colour colour2{0, 0, 0, 1};
  // Widens the box filter's footprint in u and v.
  float softness = 0;
};

template <class Io>
void Fields(Io& io, Checker& m) {
  io(static_cast<Map&>(m), m.colour1, m.colour2, m.softness);
}

// The texture's output adjustment: tables, level, offset, amount, invert, clamp, alpha.
struct TextureCurves {
  bool invert = false;
  bool clamp = false;
  bool alphaFromRgb = false;
  bool useTables = false;
  bool perChannel = false;
  float outputAmount = 1.0f;
  float rgbOffset = 0;
  float rgbLevel = 1.0f;
  float curvesValue = 1.0f;
  std::vector<float> redTable;
  std::vector<float> greenTable;
  std::vector<float> blueTable;
  std::vector<float> monoTable;

  bool operator==(const TextureCurves&) const = default;
};

template <class Io>
void Fields(Io& io, TextureCurves& c) {
  io(c.invert, c.clamp, c.alphaFromRgb, c.useTables, c.perChannel, c.outputAmount, c.rgbOffset, c.rgbLevel,
     c.curvesValue, c.redTable, c.greenTable, c.blueTable, c.monoTable);
}

// An image file.
class Texture2D : public Map {
 public:
  Texture2D() : Map(typeid(Texture2D)) {}

  std::wstring fileName;
  // 2: nearest texel; other values filter.
  std::int32_t filtering = 0;
  std::int32_t monoSource = 0;
  std::int32_t rgbSource = 0;
  std::int32_t alphaSource = 0;
  bool noPremultiply = false;
  bool cropEnabled = false;
  // 0 place, 1 crop.
  std::int32_t cropMode = 0;
  float cropU = 0;
  float cropV = 0;
  float cropWidth = 0;
  float cropHeight = 0;
  bool cropFlag = false;
  std::int32_t cropValue = 0;
  TextureCurves curves;
  // Where the point falls outside the map.
  Colour outsideColour{0, 0, 0, 0};
};

template <class Io>
void Fields(Io& io, Texture2D& m) {
  io(static_cast<Map&>(m), m.fileName, m.filtering, m.monoSource, m.rgbSource, m.alphaSource, m.noPremultiply,
     m.cropEnabled, m.cropMode, m.cropU, m.cropV, m.cropWidth, m.cropHeight, m.cropFlag, m.cropValue, m.curves,
     m.outsideColour);
}

class Noise : public Map {
 public:
  Noise() : Map(typeid(Noise)) {}

  Colour colour1{0, 0, 0, 1};
  Colour colour2{0, 0, 0, 1};
  // Third noise coordinate.
  float phase = 0;
  float size = 25.0f;
  float levels = 3.0f;
  float thresholdHigh = 1.0f;
  float thresholdLow = 0;
  // 0 regular, 1 fractal, 2 turbulence.
  std::int32_t noiseKind = 0;
};

template <class Io>
void Fields(Io& io, Noise& m) {
  io(static_cast<Map&>(m), m.colour1, m.colour2, m.phase, m.size, m.levels, m.thresholdHigh, m.thresholdLow,
     m.noiseKind);
}

// The product of the maps in slots 0 and 1.
class RgbMultiply : public Map {
 public:
  RgbMultiply() : Map(typeid(RgbMultiply)) {}

  // 0 alpha of slot 0, 1 of slot 1, 2 their product.
  std::int32_t alphaMode = 0;
};

template <class Io>
void Fields(Io& io, RgbMultiply& m) {
  io(static_cast<Map&>(m), m.alphaMode);
}

// Slots 0 and 1 mixed by slot 2, or by mixAmount without a map there.
class Mix : public Map {
 public:
  Mix() : Map(typeid(Mix)) {}

  float mixAmount = 0;
  float lower = 0.3f;
  float upper = 0.7f;
  bool useCurve = false;
  Colour colour1{1, 1, 1, 1};
  Colour colour2{1, 1, 1, 1};
};

template <class Io>
void Fields(Io& io, Mix& m) {
  io(static_cast<Map&>(m), m.mixAmount, m.lower, m.upper, m.useCurve, m.colour1, m.colour2);
}

// Slot 0 scaled by the intensity of slot 1.
class Mask : public Map {
 public:
  Mask() : Map(typeid(Mask)) {}

  bool invert = false;
};

template <class Io>
void Fields(Io& io, Mask& m) {
  io(static_cast<Map&>(m), m.invert);
}

// multiplier x base ^ (exponent x c) for each channel c of slot 0.
class Exponential : public Map {
 public:
  Exponential() : Map(typeid(Exponential)) {}

  float multiplier = 1.0f;
  float base = 2.0f;
  float exponent = 1.0f;
};

template <class Io>
void Fields(Io& io, Exponential& m) {
  io(static_cast<Map&>(m), m.multiplier, m.base, m.exponent);
}

class GradientRamp : public Map {
 public:
  GradientRamp() : Map(typeid(GradientRamp)) {}

  std::int32_t rampValue1 = 0;
  std::int32_t rampValue2 = 0;
};

template <class Io>
void Fields(Io& io, GradientRamp& m) {
  io(static_cast<Map&>(m), m.rampValue1, m.rampValue2);
}

class Constant : public Map {
 public:
  Constant() : Map(typeid(Constant)) {}

  Colour colour{0, 0, 0, 1};
};

template <class Io>
void Fields(Io& io, Constant& m) {
  io(static_cast<Map&>(m), m.colour);
}

// The analytic daylight sky.
class Sky : public Map {
 public:
  Sky() : Map(typeid(Sky)) {}

  // Degrees.
  float latitude = 0;
  float siteValue = 0;
  // Standard time in hours.
  float timeOfDay = 0;
  std::int32_t dayOfYear = 0;
  float standardMeridian = 0;
  float turbidity = 0;
  // Use sunZenith and sunAzimuth as sent instead of computing them from date and place.
  bool sunAnglesGiven = false;
  // Radians.
  float sunZenith = 0;
  float sunAzimuth = 0;
  float sunDiscSize = 1.0f;
  Colour colour{0, 0, 0, 1};
  float skyIntensity = 1.0f;
  float sunIntensity = 1.0f;
};

template <class Io>
void Fields(Io& io, Sky& m) {
  io(static_cast<Map&>(m), m.latitude, m.siteValue, m.timeOfDay, m.dayOfYear, m.standardMeridian, m.turbidity,
     m.sunAnglesGiven, m.sunZenith, m.sunAzimuth, m.sunDiscSize, m.colour, m.skyIntensity, m.sunIntensity);
}

// The host's background, with optional colours above and below the horizon.
class SketchUpBackground : public Map {
 public:
  SketchUpBackground() : Map(typeid(SketchUpBackground)) {}

  Colour colour{1, 1, 1, 1};
  std::optional<Colour> skyColour;
  std::optional<Colour> groundColour;
};

template <class Io>
void Fields(Io& io, SketchUpBackground& m) {
  io(static_cast<Map&>(m), m.colour, m.skyColour, m.groundColour);
}

}  // namespace Maps
}  // namespace Orvex::Interface
