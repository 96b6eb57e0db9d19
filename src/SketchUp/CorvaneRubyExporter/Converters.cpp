/*
 * Turns script objects into native settings, colours, points and transforms, and native colours
 * back into Ruby ones. Most converters read instance variables and pass them through RubyFloat,
 * RubySigned, RubyUnsigned or SetTest, which decide how nil, fractions and large numbers are
 * treated. Interpreter calls that may run script code go through Protect or CallHost, so that a
 * raise does not jump across native frames. ModuleGamma links the two colour directions, and the
 * parabola solver keeps its result in one shared record.
 */
#include "CorvaneRubyExporter/Converters.h"

#include <cmath>
#include <cstring>

#include "CorvaneRubyExporter/RubyBoundary.h"
#include "foundation/AffineTransform.h"

namespace Orvex {

// ColourFromRuby raises channels to this power and ColourToRuby to its reciprocal, so a change
// between the two breaks the round trip, and 0 would divide by zero.
float ModuleGamma = 1.0f;

namespace {

using CorvaneRubyExtension::Protect;

// Interned once, on first use. Anything but a Symbol raises TypeError.
bool IsSymbol(VALUE symbol, const char* name, ID& cache) {
  // `cache` belongs to the caller and must be used with one name only, since the name is not
  // looked at again once the ID is stored. 0 is no valid ID and marks a cache not yet filled.
  return Protect([&] {
    if (cache == 0) cache = rb_intern(name);
    return rb_sym2id(symbol) == cache;
  });
}

// A script value that does not answer `method` is of the wrong type.
VALUE Call(VALUE object, const char* method) {
  return Protect([object, method] {
    const ID name = rb_intern(method);
    // Testing first gives a TypeError naming the class and the method, where a bare call would end
    // in NoMethodError. The test counts public methods only.
    if (!rb_respond_to(object, name))
      rb_raise(rb_eTypeError, "%" PRIsVALUE " does not answer %s", rb_obj_class(object), method);
    return rb_funcall(object, name, 0);
  });
}

// Any object that answers x, y and z will do, which is why points and vectors share it. The
// numbers are taken over without a unit conversion.
Interface::Point3 XYZ(VALUE object) {
  const float x = RubyFloat(Call(object, "x"));
  const float y = RubyFloat(Call(object, "y"));
  const float z = RubyFloat(Call(object, "z"));
  return {x, y, z};
}

QuadraticCoefficients Coefficients;

}  // namespace

float RubyFloat(VALUE value) {
  // A Float, the common case, is read in place; everything else takes the full conversion,
  // which may raise.
  if (RB_FLOAT_TYPE_P(value)) return static_cast<float>(rb_float_value(value));
  // nil raises TypeError here, so an unset instance variable that should hold a number stops the
  // conversion instead of reading as 0.
  return static_cast<float>(Protect([value] { return rb_num2dbl(value); }));
}

// Keeps the low 32 bits instead of refusing larger numbers: with a 64-bit long, 4294967295 becomes
// -1. A Float loses its fraction, so 2.9 gives 2, and nil raises.
std::int32_t RubySigned(VALUE value) {
  const long wide = FIXNUM_P(value) ? FIX2LONG(value) : Protect([value] { return rb_num2long(value); });
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

// Negative numbers wrap round instead of raising: -1 becomes 4294967295.
std::uint32_t RubyUnsigned(VALUE value) {
  const unsigned long wide =
      FIXNUM_P(value) ? static_cast<unsigned long>(FIX2LONG(value)) : Protect([value] { return rb_num2ulong(value); });
  return static_cast<std::uint32_t>(wide);
}

// Unlike Ruby's own truth test, this makes an unset flag count as on.
bool SetTest(VALUE value) { return value != Qfalse; }

VALUE InstanceVariable(VALUE object, const char* name) { return rb_iv_get(object, name); }

// Any other symbol gives 0; a value that is no Symbol raises.
std::int32_t ProjectionModeFromSymbol(VALUE symbol) {
  static ID orthographic = 0;
  return IsSymbol(symbol, "cvOrthographicProjection", orthographic) ? 1 : 0;
}

bool IsAutoSymbol(VALUE symbol) {
  static ID automatic = 0;
  return IsSymbol(symbol, "Auto", automatic);
}

bool IsTiledSymbol(VALUE symbol) {
  static ID tiled = 0;
  return IsSymbol(symbol, "Tiled", tiled);
}

GammaSettings GammaFromRuby(VALUE object) {
  GammaSettings gamma;
  gamma.inputGamma = RubyFloat(InstanceVariable(object, "@inputGamma"));
  gamma.outputGamma = RubyFloat(InstanceVariable(object, "@outputGamma"));
  gamma.displayGamma = RubyFloat(InstanceVariable(object, "@displayGamma"));
  return gamma;
}

std::uint16_t RubyToUInt16(VALUE value) {
  // No conversion is tried: 720.0 or nil ends in the C++ exception, not in a Ruby error.
  if (!FIXNUM_P(value)) throw BadNumericCast();
  const auto wide = static_cast<std::uint32_t>(FIX2LONG(value));
  if (wide > 65535) throw BadNumericCast();
  return static_cast<std::uint16_t>(wide);
}

Interface::Transform4x3 TransformFromRuby(VALUE object) {
  const VALUE values = InstanceVariable(object, "@values");
  // Entries are read only from an Array; a short one gives nil entries, which raise too.
  Protect([values] { Check_Type(values, T_ARRAY); });
  Interface::Transform4x3 transform;
  // The flat list fills the rows three entries at a time, so entry 7 lands in rows[2][1]. Entries
  // after the twelfth are ignored.
  for (long i = 0; i < 12; ++i) transform.rows[i / 3][i % 3] = RubyFloat(rb_ary_entry(values, i));
  return transform;
}

VALUE ColourToRuby(const Colour& colour) {
  // The cast cuts the fraction off and nothing is clamped: at gamma 1, 0.5 gives 127 and 2.0 gives
  // 510. Alpha is not passed on.
  const auto channel = [](float value) {
    return INT2NUM(static_cast<std::int32_t>(std::pow(value, 1.0f / ModuleGamma) * 255.0f));
  };
  const VALUE red = channel(colour.r);
  const VALUE green = channel(colour.g);
  const VALUE blue = channel(colour.b);
  // The constant lookups and `new` can all raise or run script code, so they share one protected
  // call.
  return Protect([&] {
    const VALUE module = rb_const_get(rb_cObject, rb_intern("Corvane"));
    const VALUE rgb = rb_const_get(module, rb_intern("ColourRGB"));
    return rb_funcall(rgb, rb_intern("new"), 3, red, green, blue);
  });
}

Colour ColourFromRuby(VALUE hostColour) {
  // The factor is about 1/255 and brings a channel to 0..1 before the gamma is applied: 128
  // becomes 0.502, and with gamma 2 about 0.252. The host colour's alpha is not read; the result
  // is opaque.
  const auto channel = [](VALUE value) { return std::pow(RubyFloat(value) * 0.003921569f, ModuleGamma); };
  const float red = channel(Call(hostColour, "red"));
  const float green = channel(Call(hostColour, "green"));
  const float blue = channel(Call(hostColour, "blue"));
  return {red, green, blue, 1.0f};
}

Colour ColourFromSketchupColour(VALUE object) { return ColourFromRuby(Call(object, "sketchup_color")); }

Interface::Point3 VectorFromRuby(VALUE object) { return XYZ(object); }

Interface::Point3 PointFromRuby(VALUE object) { return XYZ(object); }

Interface::Point3 Vec3FromRubyArray(VALUE value) {
  const VALUE array = Call(value, "to_a");
  // A script's to_a may answer anything; entries are read only from an Array.
  Protect([array] { Check_Type(array, T_ARRAY); });
  // A missing entry reads as nil and raises in RubyFloat; entries after the third are ignored.
  const float x = RubyFloat(rb_ary_entry(array, 0));
  const float y = RubyFloat(rb_ary_entry(array, 1));
  const float z = RubyFloat(rb_ary_entry(array, 2));
  return {x, y, z};
}

ExposureSettings ExposureFromRuby(VALUE object) {
  ExposureSettings settings;
  const std::uint32_t kind = RubyUnsigned(InstanceVariable(object, "@toneMapperType"));
  // Type 1 gives tone mapping on with kind 1, type 2 gives it off with kind 0, and type 5 would
  // give it on with kind 0.
  settings.toneMappingOn = kind != 2 ? 1 : 0;
  // The sign is turned round: a brightness of 2 becomes an exposure of -2.
  settings.exposure = RubyFloat(InstanceVariable(object, "@exposureBrightness")) * -1.0f;
  settings.affectsBackground = SetTest(InstanceVariable(object, "@affectsBackground")) ? 1 : 0;
  settings.autoExposure = SetTest(InstanceVariable(object, "@autoExposureEnabled")) ? 1 : 0;
  settings.whitePoint = RubyFloat(InstanceVariable(object, "@whitePointCCT"));
  if (kind == 0 || kind == 1) settings.toneMapperKind = static_cast<std::int32_t>(kind);
  settings.middleGrey = RubyFloat(InstanceVariable(object, "@middleGrey"));
  settings.saturation = RubyFloat(InstanceVariable(object, "@saturation"));
  settings.contrast = RubyFloat(InstanceVariable(object, "@contrast"));
  return settings;
}

GISettings GIOptionsFromRuby(VALUE object) {
  GISettings settings;
  settings.giEnabled = SetTest(InstanceVariable(object, "@gIEnabled")) ? 1 : 0;
  settings.photonCount = RubyUnsigned(InstanceVariable(object, "@numPhotons"));
  settings.photonPaths = RubyUnsigned(InstanceVariable(object, "@numPhotonPaths"));
  settings.giSubsampling = RubyUnsigned(InstanceVariable(object, "@giSubsampling"));
  const VALUE clamping = InstanceVariable(object, "@giClamping");
  // The one setting here that may be nil: the clamp then stays empty, while a nil photon number
  // raises.
  if (!NIL_P(clamping)) settings.giClamp = RubyFloat(clamping);
  return settings;
}

std::shared_ptr<Interface::TraceOptions> TraceOptionsFromRuby(VALUE object) {
  // Every Ruby value is read before the record exists, so that a raise leaks nothing.
  const std::int32_t rayDepth = RubySigned(InstanceVariable(object, "@rayDepth"));
  const float minSamples = RubyFloat(InstanceVariable(object, "@minSamples"));
  const float maxSamples = RubyFloat(InstanceVariable(object, "@maxSamples"));
  const float threshold = RubyFloat(InstanceVariable(object, "@contrastThreshold"));
  const float glossy = RubyFloat(InstanceVariable(object, "@glossySamplesMultiplier"));
  const VALUE updateMode = InstanceVariable(object, "@updateMode");
  // One symbol feeds both flags, so at most one is true; a symbol other than Tiled and Auto leaves
  // both false.
  const bool tiled = IsTiledSymbol(updateMode);
  const bool automatic = IsAutoSymbol(updateMode);
  const std::int32_t melt = RubySigned(InstanceVariable(object, "@meltAllocation"));

  auto options = std::make_shared<Interface::TraceOptions>();
  options->rayBias = 0;
  options->rayDepth = rayDepth;
  options->minSamples = minSamples;
  options->maxSamples = maxSamples;
  // The scripts hold one threshold, which is spread over the three colour channels.
  options->contrastThreshold = Interface::Colour{threshold, threshold, threshold, 1.0f};
  options->glossySamplesMultiplier = glossy;
  options->tiled = tiled;
  // Mode 2 makes meltAllocation the limit, in MiB.
  options->sampleMemoryMode = 2;
  options->autoUpdate = automatic;
  options->meltAllocation = melt;
  options->facingDecidesInside = false;
  // Without an allocation of at least 1 samples are retraced: 0 gives true, 64 gives false.
  options->alwaysRetrace = melt < 1;
  return options;
}

std::string BuildVersionText() { return CORVANE_BUILD_ID; }

std::string HostVersionText() {
  const VALUE sketchup = CorvaneRubyExtension::TopLevelConstant("Sketchup");
  if (NIL_P(sketchup)) return "unknown";
  // A Ruby error comes back in `error`, not as a raise. It and the type must be tested before the
  // string macros touch the value, which are valid for a String only.
  CorvaneRubyExtension::HostCallResult version = CorvaneRubyExtension::CallHost(sketchup, "version", {});
  // A text with a zero byte inside is no version either.
  if (version.error || !RB_TYPE_P(version.value, T_STRING) ||
      std::memchr(RSTRING_PTR(version.value), 0, static_cast<std::size_t>(RSTRING_LEN(version.value))) != nullptr)
    return "unknown";
  std::string text(RSTRING_PTR(version.value), static_cast<std::size_t>(RSTRING_LEN(version.value)));
  // Keeps the Ruby string alive until its bytes are copied, since the compiler may have kept just
  // the raw pointer.
  RB_GC_GUARD(version.value);
  return text;
}

// Each point gives one row (x², x, 1) whose product with (a, b, c) is its y, so the inverse matrix
// times the three y values yields the coefficients. The points (0,1), (1,2) and (2,5) give a=1,
// b=0, c=1. The three x values must differ, or the matrix has no inverse. The last three matrix
// entries are the unused translation.
const QuadraticCoefficients* QuadraticThroughPoints(Point2 p1, Point2 p2, Point2 p3) {
  AffineTransform matrix;
  matrix.m = {p1.x * p1.x, p1.x, 1, p2.x * p2.x, p2.x, 1, p3.x * p3.x, p3.x, 1, 0, 0, 0};
  const AffineTransform n = matrix.Inverse();
  Coefficients.a = n.m[0] * p1.y + n.m[1] * p2.y + n.m[2] * p3.y;
  Coefficients.b = n.m[3] * p1.y + n.m[4] * p2.y + n.m[5] * p3.y;
  Coefficients.c = n.m[6] * p1.y + n.m[7] * p2.y + n.m[8] * p3.y;
  return &Coefficients;
}

}  // namespace Orvex
