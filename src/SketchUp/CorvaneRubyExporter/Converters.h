#pragma once
// Conversions from the scripts' Ruby objects (instance variables read with rb_iv_get; an
// unset one reads as nil) to native values and records, and back. They do not check types: a
// value of the wrong type raises the interpreter's error, which leaves the converter as
// RubyJump (RubyBoundary.h). Host Ruby thread only.
#include <ruby.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/Colour.h"
#include "interface/commands/FieldBlocks.h"
#include "interface/commands/OptionMessages.h"

namespace Orvex {

// The gamma of the host's colours, 1.0 at load.
extern float ModuleGamma;

// A numeric cast that did not fit, with the conversion library's text.
class BadNumericCast : public std::bad_cast {
 public:
  const char* what() const noexcept override { return "bad cast"; }
};

struct ExposureSettings {
  std::uint8_t toneMappingOn = 0;
  float exposure = 0;
  std::uint8_t affectsBackground = 0;
  std::uint8_t autoExposure = 0;
  float whitePoint = 0;
  // Left at 0 for a tone-mapper type other than 0 and 1 (with type 2 tone mapping is off).
  std::int32_t toneMapperKind = 0;
  float middleGrey = 0;
  float saturation = 0;
  float contrast = 0;
};

struct GISettings {
  std::uint8_t giEnabled = 0;
  std::uint32_t photonCount = 0;
  std::uint32_t photonPaths = 0;
  std::uint32_t giSubsampling = 0;
  std::optional<float> giClamp;
};

struct GammaSettings {
  float inputGamma = 1.0f;
  float outputGamma = 1.0f;
  float displayGamma = 1.0f;
};

// The value rules shared by every converter.
float RubyFloat(VALUE value);
std::int32_t RubySigned(VALUE value);
std::uint32_t RubyUnsigned(VALUE value);
// Anything but false passes; nil included.
bool SetTest(VALUE value);
VALUE InstanceVariable(VALUE object, const char* name);

std::int32_t ProjectionModeFromSymbol(VALUE symbol);
bool IsAutoSymbol(VALUE symbol);
bool IsTiledSymbol(VALUE symbol);
GammaSettings GammaFromRuby(VALUE object);
// An Integer of 0 to 65535; anything else throws BadNumericCast.
std::uint16_t RubyToUInt16(VALUE value);
Interface::Transform4x3 TransformFromRuby(VALUE object);
// Corvane::ColourRGB.new(r, g, b) under the module gamma.
VALUE ColourToRuby(const Colour& colour);
Colour ColourFromRuby(VALUE hostColour);
Colour ColourFromSketchupColour(VALUE object);
Interface::Point3 VectorFromRuby(VALUE object);
Interface::Point3 PointFromRuby(VALUE object);
Interface::Point3 Vec3FromRubyArray(VALUE value);
ExposureSettings ExposureFromRuby(VALUE object);
GISettings GIOptionsFromRuby(VALUE object);
std::shared_ptr<Interface::TraceOptions> TraceOptionsFromRuby(VALUE object);

// The ten hex digits of this build.
std::string BuildVersionText();
// Sketchup.version, or "unknown" when that fails; leaves no pending Ruby error. An interrupt
// that came meanwhile leaves as RubyJump.
std::string HostVersionText();

struct QuadraticCoefficients {
  float a = 0, b = 0, c = 0;
};
struct Point2 {
  float x = 0, y = 0;
};
// The parabola a x^2 + b x + c through three points, kept process-wide; a later call
// overwrites what the returned pointer shows.
const QuadraticCoefficients* QuadraticThroughPoints(Point2 p1, Point2 p2, Point2 p3);

}  // namespace Orvex
