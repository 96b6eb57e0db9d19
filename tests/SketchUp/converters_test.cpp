// The value converters, against objects made by an embedded interpreter.
#include <gtest/gtest.h>

#include <cmath>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "EmbeddedRuby.h"

namespace {

using CorvaneTest::Eval;
using CorvaneTest::Raises;
using namespace Orvex;

// An object whose instance variables are set from `assignments` ("@a = 1; @b = :x").
VALUE Settings(const std::string& assignments) { return Eval("Object.new.tap { |o| o.instance_eval { " + assignments + " } }"); }

class ConvertersTest : public testing::Test {
 protected:
  // The gamma is a global that outlives a test, so it is put back here, where it also happens
  // after a failed assertion.
  void TearDown() override { ModuleGamma = 1.0f; }
};

TEST_F(ConvertersTest, ProjectionAndUpdateModeSymbols) {
  EXPECT_EQ(1, ProjectionModeFromSymbol(Eval(":cvOrthographicProjection")));
  for (const char* other : {":cvPerspectiveProjection", ":anything"}) EXPECT_EQ(0, ProjectionModeFromSymbol(Eval(other)));
  EXPECT_TRUE(IsAutoSymbol(Eval(":Auto")));
  EXPECT_FALSE(IsAutoSymbol(Eval(":Tiled")));
  EXPECT_TRUE(IsTiledSymbol(Eval(":Tiled")));
  std::string error;
  // A non-symbol is refused with a Ruby raise, not answered with false.
  EXPECT_TRUE(Raises([] { IsTiledSymbol(Qnil); }, &error));
  EXPECT_EQ("TypeError", error);
}

TEST_F(ConvertersTest, ExposureSettings) {
  const std::string common = "@exposureBrightness = 1.5; @whitePointCCT = 6500; @middleGrey = 0.18; @saturation = 1; @contrast = 1;";
  struct Case {
    const char* variables;
    // Ruby's 0 is truthy, so affectsBackground = 0 gives 1. The two switches differ on nil:
    // affectsBackground takes it as on, autoExposure as off.
    std::uint8_t toneMappingOn, affectsBackground, autoExposure;
    // Types 0 and 1 keep tone mapping on with the kind of the same number; type 2 switches it off
    // and leaves the kind at 0.
    std::int32_t kind;
  } cases[] = {
      {"@toneMapperType = 0; @affectsBackground = nil; @autoExposureEnabled = false", 1, 1, 0, 0},
      {"@toneMapperType = 1; @affectsBackground = false; @autoExposureEnabled = true", 1, 0, 1, 1},
      {"@toneMapperType = 2; @affectsBackground = 0; @autoExposureEnabled = nil", 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const ExposureSettings settings = ExposureFromRuby(Settings(common + c.variables));
    EXPECT_EQ(c.toneMappingOn, settings.toneMappingOn) << c.variables;
    EXPECT_EQ(c.affectsBackground, settings.affectsBackground) << c.variables;
    EXPECT_EQ(c.autoExposure, settings.autoExposure) << c.variables;
    EXPECT_EQ(c.kind, settings.toneMapperKind) << c.variables;
    // The exposure is the brightness with its sign turned: 1.5 becomes -1.5.
    EXPECT_FLOAT_EQ(-1.5f, settings.exposure);
  }
  // A missing number raises the interpreter's error out of the converter.
  EXPECT_TRUE(Raises([] { ExposureFromRuby(Settings("@toneMapperType = 0")); }));
}

TEST_F(ConvertersTest, GIClampIsAbsentOnlyForNil) {
  const std::string common = "@numPhotons = 100; @numPhotonPaths = 1000; @giSubsampling = 4;";
  EXPECT_FALSE(GIOptionsFromRuby(Settings(common + "@giClamping = nil")).giClamp.has_value());
  // A clamp of 0.0 is a real value, so the optional must be filled; testing the number for zero
  // instead of the object for nil would lose it.
  const GISettings clamped = GIOptionsFromRuby(Settings(common + "@giClamping = 0.0; @gIEnabled = false"));
  ASSERT_TRUE(clamped.giClamp.has_value());
  EXPECT_EQ(0.0f, *clamped.giClamp);
  EXPECT_EQ(0, clamped.giEnabled);
}

TEST_F(ConvertersTest, TraceOptionsFromAnUnknownModeAndTheMeltAllocation) {
  const std::string common =
      "@rayDepth = 3; @minSamples = 1; @maxSamples = 2; @contrastThreshold = 0.02; @glossySamplesMultiplier = 1;";
  // :Manual is neither :Auto nor :Tiled, so both of those flags stay false and alwaysRetrace is
  // set. The allocation of -1 arrives as sample memory mode 2.
  const auto options = TraceOptionsFromRuby(Settings(common + "@updateMode = :Manual; @meltAllocation = -1"));
  EXPECT_FALSE(options->autoUpdate);
  EXPECT_FALSE(options->tiled);
  EXPECT_TRUE(options->alwaysRetrace);
  EXPECT_EQ(2, options->sampleMemoryMode);
  EXPECT_FALSE(options->facingDecidesInside);
  // The single threshold is spread over red, green and blue, while alpha is fixed at 1.
  EXPECT_EQ((Interface::Colour{0.02f, 0.02f, 0.02f, 1.0f}), options->contrastThreshold);
  EXPECT_FALSE(TraceOptionsFromRuby(Settings(common + "@updateMode = :Auto; @meltAllocation = 1"))->alwaysRetrace);
}

TEST_F(ConvertersTest, SixteenBitIntegers) {
  EXPECT_EQ(0, RubyToUInt16(Eval("0")));
  EXPECT_EQ(65535, RubyToUInt16(Eval("65535")));
  // One past each end of the range, a Float although its value is whole, an Integer too large for
  // 64 bits, and nil. Each is refused with a C++ exception rather than a Ruby raise, so the test
  // needs no Raises here.
  for (const char* bad : {"65536", "-1", "640.0", "2**70", "nil"}) {
    try {
      RubyToUInt16(Eval(bad));
      ADD_FAILURE() << bad;
    } catch (const BadNumericCast& error) {
      EXPECT_STREQ("bad cast", error.what());
    }
  }
}

TEST_F(ConvertersTest, UnsignedArgumentsAndResults) {
  // A negative argument wraps modulo 2^32: -1 becomes 4294967295.
  EXPECT_EQ(4294967295u, RubyUnsigned(Eval("-1")));
  EXPECT_EQ(7u, RubyUnsigned(Eval("7")));
  // Results above the immediate range are plain Integers: equal, eql? and usable as hash keys.
  for (const std::uint32_t value : {0x40000000u, 0xFFFFFFFFu}) {
    const VALUE result = CorvaneRubyExtension::RubyUnsignedInteger(value);
    const VALUE expected = Eval(std::to_string(value));
    // eql? compares class as well as value, so a Float of the same size would fail here though ==
    // would accept it.
    EXPECT_TRUE(RTEST(rb_funcall(result, rb_intern("eql?"), 1, expected))) << value;
    const VALUE hash = rb_hash_new();
    rb_hash_aset(hash, expected, Qtrue);
    // The key was stored under the interpreter's own Integer; a result with another hash value
    // would miss it and give nil.
    EXPECT_EQ(Qtrue, rb_hash_aref(hash, result)) << value;
  }
}

TEST_F(ConvertersTest, TransformTakesTwelveNumbersInOrder) {
  const Interface::Transform4x3 transform = TransformFromRuby(Settings("@values = (1..12).to_a"));
  EXPECT_EQ(1.0f, transform.rows[0][0]);
  // Value n lands in row (n - 1) / 3, column (n - 1) % 3: 6 goes to row 1, column 2.
  EXPECT_EQ(6.0f, transform.rows[1][2]);
  EXPECT_EQ(12.0f, transform.rows[3][2]);
  EXPECT_TRUE(Raises([] { TransformFromRuby(Settings("@values = [1, 2, 3]")); }));
}

TEST_F(ConvertersTest, ColoursUnderTheModuleGamma) {
  // A minimal Ruby class that keeps its constructor arguments, so that rgb shows exactly what the
  // converter passed.
  Eval("module Corvane; class ColourRGB; attr_reader :rgb; def initialize(*rgb) = @rgb = rgb; end; end");
  const VALUE hostColour = Eval("Struct.new(:red, :green, :blue).new(255, 128, 0)");
  ModuleGamma = 2.2f;
  const Colour linear = ColourFromRuby(hostColour);
  EXPECT_FLOAT_EQ(1.0f, linear.r);
  // 128 / 255 is about 0.502, and 0.502 to the power 2.2 is about 0.2195. The ends 0 and 255 stay
  // 0 and 1 under any positive gamma.
  EXPECT_NEAR(0.2195f, linear.g, 1e-4f);
  EXPECT_EQ(0.0f, linear.b);
  EXPECT_EQ(1.0f, linear.a);
  const VALUE back = rb_funcall(ColourToRuby(Colour(1.0f, 0.5f, 0.0f, 1.0f)), rb_intern("rgb"), 0);
  VALUE backText = rb_inspect(back);
  // The way back uses the inverse power: 0.5 to the power 1 / 2.2 is about 0.7297, times 255 is
  // 186.08, stored as 186.
  EXPECT_EQ("[255, 186, 0]", std::string(StringValueCStr(backText)));
  ModuleGamma = 1.0f;
  const VALUE plain = rb_funcall(ColourToRuby(Colour(1.0f, 0.5f, 0.0f, 1.0f)), rb_intern("rgb"), 0);
  VALUE text = rb_inspect(plain);
  // With gamma 1 the half becomes 127.5, which is cut to 127 and not rounded up.
  EXPECT_EQ("[255, 127, 0]", std::string(StringValueCStr(text)));
  // The colour comes from the object's sketchup_color method. Gamma is still 1 here, so 51 / 255
  // gives exactly the 0.2 expected below.
  const Colour viaMethod = ColourFromSketchupColour(Eval("Object.new.tap { |o| def o.sketchup_color = Struct.new(:red, :green, :blue).new(51, 102, 255) }"));
  EXPECT_FLOAT_EQ(0.2f, viaMethod.r);
  EXPECT_FLOAT_EQ(1.0f, viaMethod.b);
}

TEST_F(ConvertersTest, VectorsPointsAndArrays) {
  const VALUE xyz = Eval("Struct.new(:x, :y, :z).new(1, 2.5, -3)");
  EXPECT_EQ((Interface::Point3{1, 2.5f, -3}), VectorFromRuby(xyz));
  EXPECT_EQ((Interface::Point3{1, 2.5f, -3}), PointFromRuby(xyz));
  EXPECT_EQ((Interface::Point3{4, 5, 6}), Vec3FromRubyArray(Eval("[4, 5, 6]")));
  std::string error;
  // An object without x, y and z is of the wrong type.
  EXPECT_TRUE(Raises([] { VectorFromRuby(Eval("Object.new")); }, &error));
  EXPECT_EQ("TypeError", error);
  // The object does answer to_a, but with a number; the result has to be checked too, not just the
  // presence of the method.
  EXPECT_TRUE(Raises([] { Vec3FromRubyArray(Eval("Object.new.tap { |o| def o.to_a = 7 }")); }, &error));
  EXPECT_EQ("TypeError", error);
}

// The steps build on each other: first no Sketchup module, then a version method that raises, then
// one that answers. Ruby definitions last as long as the interpreter, so a test added to this
// program finds the module as this one left it.
TEST_F(ConvertersTest, HostVersionFallsBackToUnknownWithoutAPendingError) {
  EXPECT_EQ("unknown", HostVersionText());
  Eval("module Sketchup; def self.version = raise('no version'); end");
  EXPECT_EQ("unknown", HostVersionText());
  // A raise that was caught but left in rb_errinfo could show up later in unrelated Ruby code as
  // the current error.
  EXPECT_TRUE(NIL_P(rb_errinfo()));
  Eval("module Sketchup; def self.version = '21.0.391'; end");
  EXPECT_EQ("21.0.391", HostVersionText());
}

TEST_F(ConvertersTest, QuadraticThroughThreePoints) {
  // The points give c = 0, a + b = 8 and 0.2025a + 0.45b = 4, so a is about -1.616 and b about
  // 9.616. The check evaluates the curve at the points instead of comparing coefficients.
  const QuadraticCoefficients* q = QuadraticThroughPoints({0, 0}, {0.45f, 4}, {1, 8});
  for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {0.45f, 4.0f}, {1.0f, 8.0f}})
    EXPECT_NEAR(y, q->a * x * x + q->b * x + q->c, 1e-4f) << x;
}

TEST_F(ConvertersTest, BuildVersionIsTenHexDigits) {
  // Letters must be lower case: an "A" to "F" would be found by the search below.
  const std::string version = BuildVersionText();
  EXPECT_EQ(10u, version.size());
  EXPECT_EQ(std::string::npos, version.find_first_not_of("0123456789abcdef"));
}

}  // namespace
