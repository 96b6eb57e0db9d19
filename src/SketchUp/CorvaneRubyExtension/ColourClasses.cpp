// Corvane::ColourRGB, ColourHSB and ColourCCT: the scripts give them their constructors and
// readers; these are the conversions between them. Errors of the readers and of `new` are the
// interpreter's and pass through; a conversion whose arithmetic gives no usable number raises
// CVUnknownException.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExtension/ColourTemperature.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "foundation/Blackbody.h"
#include "foundation/ColourSpaces.h"

namespace CorvaneRubyExtension {
namespace {

using Orvex::kByteToUnit;

// The reader is script code and may raise; Protect keeps that raise from jumping over the native
// frames of the conversion.
VALUE Read(VALUE receiver, const char* reader) {
  return Protect([receiver, reader] { return rb_funcall(receiver, rb_intern(reader), 0); });
}

float Number(VALUE receiver, const char* reader) { return Orvex::RubyFloat(Read(receiver, reader)); }

struct Integers {
  std::int64_t values[3];
};

// Each value truncated toward zero; nothing when one is not finite or does not fit.
std::optional<Integers> Truncated(float a, float b, float c) {
  // Fractions are dropped, not rounded: 99.9 becomes 99 and -0.5 becomes 0.
  Integers integers{};
  const float values[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    const float value = std::trunc(values[i]);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too. The limit lies just below 2^63, about 9.223e18, so the cast that follows is
    // always defined.
    if (!(std::fabs(value) < 9.2e18f)) return std::nullopt;
    integers.values[i] = static_cast<std::int64_t>(value);
  }
  return integers;
}

// The integers are turned into Ruby numbers inside Protect as well, since a large one allocates an
// object and that can raise.
VALUE New(VALUE rubyClass, const Integers& integers) {
  return Protect([rubyClass, &integers] {
    return rb_funcall(rubyClass, rb_intern("new"), 3, LL2NUM(integers.values[0]), LL2NUM(integers.values[1]),
                      LL2NUM(integers.values[2]));
  });
}

// The error is handed back as a value, so a conversion body ends with an ordinary return instead
// of a raise.
RubyOutcome Failed(const char* message) { return MakeRubyError("CVUnknownException", message); }

// Ties a Ruby class name to its table of conversions. The name pointers are kept, not copied, so
// they must outlive the object, as string literals do; the table itself is copied, because an
// initializer list's array does not last.
class ColourClass : public Vexmod::RubyClass {
 public:
  using Method = VALUE (*)(VALUE);
  struct Conversion {
    const char* name;
    Method method;
  };

  ColourClass(Vexmod::RegistrationOrder order, const char* name, std::initializer_list<Conversion> conversions)
      : RubyClass(order), name_(name), conversions_(conversions) {}

  const char* Name() const override { return name_; }
  void DefineMethods() override {
    // Arity 0 means that the interpreter passes only the receiver, which is what the Method
    // signature takes.
    for (const Conversion& conversion : conversions_) rb_define_method(RubyClassValue, conversion.name, conversion.method, 0);
  }

 private:
  const char* name_;
  std::vector<Conversion> conversions_;
};

// Declared ahead because of a cycle: the class objects below need these functions for their
// tables, and the conversion bodies need the class objects to create their results.
VALUE RgbToHsb(VALUE self);
VALUE RgbToCct(VALUE self);
VALUE HsbToRgb(VALUE self);
VALUE CctToRgb(VALUE self);

ColourClass RgbClass(Vexmod::RegistrationOrder::ColourRGBClass, "ColourRGB", {{"to_hsb", RgbToHsb}, {"to_cct", RgbToCct}});
ColourClass HsbClass(Vexmod::RegistrationOrder::ColourHSBClass, "ColourHSB", {{"to_rgb", HsbToRgb}});
ColourClass CctClass(Vexmod::RegistrationOrder::ColourCCTClass, "ColourCCT", {{"to_rgb", CctToRgb}});

RubyOutcome RgbToHsbBody(VALUE self) {
  const float r = Number(self, "red") * kByteToUnit;
  const float g = Number(self, "green") * kByteToUnit;
  const float b = Number(self, "blue") * kByteToUnit;
  const Orvex::HSV hsv = Orvex::RGBToHSV({r, g, b, 1.0f});
  // The fractions become degrees and percentages and are then truncated, so a saturation of 0.555
  // gives 55. The result is created through the script's own constructor with three integers.
  const auto hsb = Truncated(hsv.h * 360.0f, hsv.s * 100.0f, hsv.v * 100.0f);
  if (!hsb) return Failed("Could not convert RGB to HSB.");
  return RubyOutcome::FromValue(New(HsbClass.RubyClassValue, *hsb));
}

RubyOutcome HsbToRgbBody(VALUE self) {
  // The factor is 1/360, turning degrees into a fraction of the circle. For -480 that is -1.333,
  // whose floor is -2, so the step below yields 0.667, the same as for -120. Hues of 360 and above
  // are passed on as they are.
  float h = Number(self, "hue") * 0.0027777778f;
  const float s = Number(self, "saturation") * 0.01f;
  const float v = Number(self, "brightness") * 0.01f;
  // A negative hue goes round the circle the other way: -120 is 240.
  if (h < 0.0f) h -= std::floor(h);
  const Orvex::Colour rgb = Orvex::HSVToRGB({h, s, v});
  // Truncation applies here too: a channel of 0.5 gives 127.5 and ends as 127.
  const auto channels = Truncated(rgb.r * 255.0f, rgb.g * 255.0f, rgb.b * 255.0f);
  if (!channels) return Failed("Could not convert HSB to RGB.");
  return RubyOutcome::FromValue(New(RgbClass.RubyClassValue, *channels));
}

// The channels are read as integers for the grey test, so that equality is exact, and read again
// as floats for the calculation. Equal channels skip the calculation altogether and keep the
// preset temperature.
RubyOutcome RgbToCctBody(VALUE self) {
  const std::int32_t red = Orvex::RubySigned(Read(self, "red"));
  const std::int32_t green = Orvex::RubySigned(Read(self, "green"));
  const std::int32_t blue = Orvex::RubySigned(Read(self, "blue"));
  float kelvin = 6504.0f;
  // A grey has no hue to place on the locus: it is taken as the white point.
  if (red != green || green != blue) {
    // Colour temperature is worked out from linear light, so the gamma encoding is undone for each
    // channel first.
    const auto linear = [](float channel) { return std::pow(channel * kByteToUnit, Orvex::ModuleGamma); };
    const float r = linear(Number(self, "red"));
    const float g = linear(Number(self, "green"));
    const float b = linear(Number(self, "blue"));
    kelvin = CorrelatedColourTemperature({r, g, b, 1.0f});
    if (!std::isfinite(kelvin)) return Failed("Could not convert RGB to CCT.");
  }
  const VALUE cct = CctClass.RubyClassValue;
  // This constructor takes a single argument, and the temperature keeps its fraction, unlike the
  // integer results of New.
  return RubyOutcome::FromValue(Protect([cct, kelvin] { return rb_funcall(cct, rb_intern("new"), 1, DBL2NUM(kelvin)); }));
}

RubyOutcome CctToRgbBody(VALUE self) {
  const float kelvin = Number(self, "cct");
  const Orvex::Colour colour = Orvex::BlackbodyColour(kelvin, 1.0f);
  // The check has to come before the clipping: clamp would turn an infinite channel into an
  // ordinary 0 or 1 and would let NaN through.
  const float channels[3] = {colour.r, colour.g, colour.b};
  for (const float channel : channels)
    if (!std::isfinite(channel)) return Failed("Could not convert CCT to RGB.");
  // Nothing normalises the brightness: channels above 1 are clipped.
  const auto clipped = [](float channel) { return std::clamp(channel, 0.0f, 1.0f); };
  // Each channel is clipped on its own, so (1.4, 0.9, 0.5) becomes (1, 0.9, 0.5) and the
  // proportions shift.
  return RubyOutcome::FromValue(Orvex::ColourToRuby({clipped(colour.r), clipped(colour.g), clipped(colour.b), 1.0f}));
}

// The interpreter needs a plain function, so this wrapper only passes the receiver on; RubyMethod
// turns the body's outcome into the returned VALUE. The three below work the same way.
VALUE RgbToHsb(VALUE self) {
  return RubyMethod([self] { return RgbToHsbBody(self); });
}

VALUE HsbToRgb(VALUE self) {
  return RubyMethod([self] { return HsbToRgbBody(self); });
}

VALUE RgbToCct(VALUE self) {
  return RubyMethod([self] { return RgbToCctBody(self); });
}

VALUE CctToRgb(VALUE self) {
  return RubyMethod([self] { return CctToRgbBody(self); });
}

}  // namespace
}  // namespace CorvaneRubyExtension
