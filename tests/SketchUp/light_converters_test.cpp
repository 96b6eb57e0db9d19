// The light converters, against light objects built as the scripts build them over the fake
// host's model classes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/LightConverters.h"
#include "EmbeddedRuby.h"

namespace {

using CorvaneTest::Eval;
using CorvaneTest::Raises;
using namespace Orvex;
using Interface::IndexTriple;
using Interface::Point3;

const std::string Fixtures = CORVANE_FIXTURES;

class LightConvertersTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    Eval("require '" + Fixtures + "/host_model'", &error);
    ASSERT_EQ("", error);
    // props(...) is a properties object with those instance variables; light(props, ...) the
    // light object around it; colour(r, g, b) answers sketchup_color.
    Eval(R"(
      module Make
        def self.with(object, values)
          values.each { |name, value| object.instance_variable_set("@#{name}", value) }
          object
        end
        def self.props(**values) = with(Object.new, values)
        def self.light(props, item: 7, shadows: true, **more)
          with(Object.new, {lightProps: props, itemID: item, castShadows: shadows, **more})
        end
        def self.colour(r, g, b)
          Object.new.tap { |o| o.define_singleton_method(:sketchup_color) { Sketchup::Color.new(r, g, b) } }
        end
        def self.white = colour(255, 255, 255)
        def self.ies(props, &data)
          props.define_singleton_method(:getIESData, &data)
          props
        end
      end)");
  }

  void TearDown() override { ModuleGamma = 1.0f; }
};

VALUE Light(const std::string& props, const std::string& options = "") {
  std::string error;
  const VALUE light = Eval("Make.light(Make.props(" + props + ")" + (options.empty() ? "" : ", " + options) + ")", &error);
  EXPECT_EQ("", error) << props;
  return light;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(LightConvertersTest, PointLightsScaleTheirColourByIntensityAndGetASphereOnlyWithADiameter) {
  struct Case {
    const char* props;
    float channel;
    bool sphere;
  } cases[] = {
      {"colour: Make.white, intensity: 0.32258, diameter: 0", 1.0f, false},
      {"colour: Make.white, intensity: 1.0, diameter: 5.0", 3.1000063f, true},
      {"colour: Make.colour(51, 0, 255), intensity: 0.32258, diameter: -1", 1.0f, false},
  };
  for (const Case& c : cases) {
    const auto light = PointLightFromRuby(Light(c.props));
    EXPECT_EQ(7, light->address) << c.props;
    EXPECT_NEAR(c.channel, light->colour.b, 1e-5f) << c.props;
    EXPECT_EQ(1.0f, light->colour.a) << c.props;
    EXPECT_FALSE(light->oneSided);
    EXPECT_FALSE(light->iesProfile.has_value());
    EXPECT_EQ(Interface::LightShadow{}, light->lightFlags);
    if (c.sphere) {
      EXPECT_EQ((Interface::LightShape{5.0f, 8}), light->shape) << c.props;
    } else {
      EXPECT_EQ(Interface::LightShape{}, light->shape) << c.props;
    }
  }
  // The host colour's channels over 255 under the module gamma, then scaled.
  ModuleGamma = 2.0f;
  const auto tinted = PointLightFromRuby(Light("colour: Make.colour(51, 0, 255), intensity: 0.32258, diameter: 0"));
  EXPECT_NEAR(0.04f, tinted->colour.r, 1e-6f);
  EXPECT_EQ(0.0f, tinted->colour.g);
}

TEST_F(LightConvertersTest, OnlyTrueCastsShadowsAndEveryOtherShadowSettingKeepsItsDefault) {
  const std::string props = "colour: Make.white, intensity: 1, diameter: 0, spread: 30, width: 1, height: 1, dimmer: 100";
  struct Case {
    const char* castShadows;
    std::uint8_t flag;
  } cases[] = {{"true", 1}, {"false", 0}, {"nil", 0}, {"1", 0}};
  for (const Case& c : cases) {
    const VALUE light = Light(props, std::string("shadows: ") + c.castShadows);
    Interface::LightCommon expected;
    expected.castShadows = c.flag;
    expected.castShadowsExtra = c.flag;
    EXPECT_EQ(expected, PointLightFromRuby(light)->shadowSettings) << c.castShadows;
    EXPECT_EQ(expected, AreaLightFromRuby(light)->shadowSettings) << c.castShadows;
    const VALUE ies = Eval(std::string("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 1)) { nil }, shadows: ") +
                           c.castShadows + ")");
    EXPECT_EQ(expected, IesLightFromRuby(ies)->shadowSettings) << c.castShadows;
    EXPECT_EQ(expected, SpotLightFromRuby(light)->shadowSettings) << c.castShadows;
    EXPECT_EQ(expected, LightPortalFromRuby(light)->shadowSettings) << c.castShadows;
  }
}

TEST_F(LightConvertersTest, AreaLightsAreOneSidedRectanglesWithSixtyFourSamples) {
  const auto light = AreaLightFromRuby(Light("colour: Make.white, intensity: 0.32258, width: 100, height: 50"));
  EXPECT_EQ((Interface::LightShape{Interface::RectangleSize{100, 50, 0}, 64}), light->shape);
  EXPECT_TRUE(light->oneSided);
  EXPECT_NEAR(1.0f, light->colour.r, 1e-5f);
  EXPECT_FALSE(light->iesProfile.has_value());
}

TEST_F(LightConvertersTest, IesLightsCarryTheProfileTextOfTheirProperties) {
  const std::string profilePath = Fixtures + "/lights/narrow_spot.ies";
  const VALUE withFile = Eval("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 100)) { File.read('" +
                              profilePath + "') })");
  const auto light = IesLightFromRuby(withFile);
  ASSERT_TRUE(light->iesProfile.has_value());
  EXPECT_EQ(FileText(profilePath), *light->iesProfile);
  // dimmer x 0.01 x 1550.003, and nothing of the point light's sizes.
  EXPECT_FLOAT_EQ(1550.003f, light->colour.g);
  EXPECT_EQ(Interface::LightShape{}, light->shape);
  EXPECT_FALSE(light->oneSided);

  struct Case {
    const char* data;
    std::optional<std::string> profile;
  } cases[] = {{"nil", std::nullopt}, {"''", std::nullopt}, {"\"\\0IESNA\"", std::nullopt}, {"\"TILT=NONE\\0junk\"", "TILT=NONE"}};
  for (const Case& c : cases) {
    const VALUE light = Eval(std::string("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 50)) { ") + c.data + " })");
    const auto converted = IesLightFromRuby(light);
    EXPECT_EQ(c.profile, converted->iesProfile) << c.data;
    EXPECT_FLOAT_EQ(775.0015f, converted->colour.r) << c.data;
  }

  std::string error;
  EXPECT_TRUE(Raises([] { IesLightFromRuby(Light("colour: Make.white, dimmer: 100")); }, &error));
  EXPECT_EQ("NoMethodError", error);
  EXPECT_TRUE(Raises([] { IesLightFromRuby(Eval("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 1)) { 3 })")); }, &error));
  EXPECT_EQ("TypeError", error);
}

TEST_F(LightConvertersTest, SpotLightsTakeTheirConeFromTheSpread) {
  const auto spot = SpotLightFromRuby(Light("colour: Make.white, intensity: 0.32258, spread: 60, diameter: 0", "item: 12"));
  // The spread squared over 180, the spread, and the smooth falloff; the rest as constructed.
  EXPECT_NEAR(20.0f, spot->cone.innerCone, 1e-5f);
  Interface::LightCone cone;
  cone.innerCone = spot->cone.innerCone;
  cone.outerCone = 60;
  cone.smoothFalloff = 1;
  EXPECT_EQ(cone, spot->cone);
  EXPECT_EQ(12, spot->address);
  EXPECT_EQ(Interface::LightShape{}, spot->shape);
  EXPECT_EQ(Interface::LightShadow{}, spot->lightFlags);
  EXPECT_NEAR(1.0f, spot->colour.g, 1e-5f);
  const auto sized = SpotLightFromRuby(Light("colour: Make.white, intensity: 1, spread: 10, diameter: 2.5"));
  EXPECT_EQ((Interface::LightShape{2.5f, 8}), sized->shape);
}

TEST_F(LightConvertersTest, MissingValuesRaiseTheInterpretersErrors) {
  struct Case {
    std::shared_ptr<void> (*convert)(VALUE);
    const char* props;
    const char* error;
  } cases[] = {
      {[](VALUE l) -> std::shared_ptr<void> { return SpotLightFromRuby(l); }, "colour: Make.white, spread: 10, diameter: 0", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return PointLightFromRuby(l); }, "colour: Make.white, intensity: 1", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return PointLightFromRuby(l); }, "colour: 3, intensity: 1, diameter: 0", "NoMethodError"},
      {[](VALUE l) -> std::shared_ptr<void> { return AreaLightFromRuby(l); }, "colour: Make.white, intensity: 1, width: 1", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return LightPortalFromRuby(l); }, "colour: Make.white, dimmer: 100, width: 1", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return LightPortalFromRuby(l); }, "colour: Make.white, width: 1, height: 1", "TypeError"},
  };
  for (const Case& c : cases) {
    const VALUE light = Light(c.props);
    std::string error;
    EXPECT_TRUE(Raises([&] { c.convert(light); }, &error)) << c.props;
    EXPECT_EQ(c.error, error) << c.props;
  }
}

class PortalTest : public LightConvertersTest {
 protected:
  // A portal without a width whose component holds `entities` (Ruby list items).
  static VALUE Portal(const std::string& entities) {
    std::string error;
    const VALUE portal = Eval(
        "Make.light(Make.props(colour: Make.colour(255, 0, 51), dimmer: 50), item: 4, entity: "
        "Sketchup::ComponentInstance.new(Sketchup::ComponentDefinition.new(Sketchup::Entities.new([" +
            entities + "]))))",
        &error);
    EXPECT_EQ("", error);
    return portal;
  }
};

TEST_F(PortalTest, APortalWithAWidthIsARectangleWhateverItsComponentHolds) {
  const VALUE portal = Portal("Sketchup::Face.new([[0, 0, 0], [1, 0, 0], [1, 1, 0]], [0, 0, 1])");
  rb_iv_set(rb_iv_get(portal, "@lightProps"), "@width", DBL2NUM(2.0));
  rb_iv_set(rb_iv_get(portal, "@lightProps"), "@height", INT2FIX(3));
  const auto light = LightPortalFromRuby(portal);
  EXPECT_EQ((Interface::LightShape{Interface::RectangleSize{2, 3, 0}, 64}), light->shape);
  EXPECT_EQ(4, light->address);
  // Unscaled colour; the dimmer as a fraction.
  EXPECT_FLOAT_EQ(1.0f, light->colour.r);
  EXPECT_EQ(0.0f, light->colour.g);
  EXPECT_FLOAT_EQ(0.2f, light->colour.b);
  EXPECT_EQ(1.0f, light->colour.a);
  EXPECT_FLOAT_EQ(0.5f, light->intensity);
  Interface::LightShadow flags;
  flags.specularEnabled = 0;
  EXPECT_EQ(flags, light->lightFlags);
}

TEST_F(PortalTest, FacesBecomeTrianglesNumberedAcrossTheComponentAndOtherEntitiesAreSkipped) {
  const VALUE portal = Portal(
      "Sketchup::Face.new([[0, 0, 0], [2, 0, 0], [2, 1, 0], [0, 1, 0]], [0, 0, 1]), Sketchup::Edge.new, "
      "Sketchup::Face.new([[0, 0, 5], [0, 3, 5], [0, 3, 6], [0, 0, 6]], [-1, 0, 0])");
  const auto light = LightPortalFromRuby(portal);
  const auto* mesh = boost::get<Interface::Mesh>(&light->shape.value);
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(64, light->shape.samples);
  const std::vector<Point3> points{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 0, 0}, {2, 1, 0}, {0, 1, 0},
                                   {0, 0, 5}, {0, 3, 5}, {0, 3, 6}, {0, 0, 5}, {0, 3, 6}, {0, 0, 6}};
  EXPECT_EQ(points, mesh->points);
  std::vector<Point3> normals(6, Point3{0, 0, 1});
  normals.resize(12, Point3{-1, 0, 0});
  EXPECT_EQ(normals, mesh->normals);
  const std::vector<IndexTriple> faces{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}};
  EXPECT_EQ(faces, mesh->faces);
  EXPECT_EQ(faces, mesh->normalFaces);
  EXPECT_EQ(Interface::Mesh().textureChannels, mesh->textureChannels);
  // The host's mesh was asked for with the argument 4.
  std::string error;
  EXPECT_EQ(Qtrue, Eval("ObjectSpace.each_object(Sketchup::Face).all? { |f| f.mesh_calls.all?(4) }", &error));
}

TEST_F(PortalTest, AComponentWithoutFacesGivesAnEmptyMesh) {
  const auto light = LightPortalFromRuby(Portal("Sketchup::Edge.new"));
  EXPECT_EQ(Interface::Mesh(), boost::get<Interface::Mesh>(light->shape.value));
}

TEST_F(PortalTest, AnErrorWhileReadingTheFacesComesOutAsTheInterpreterRaisedIt) {
  const VALUE portal = Portal(
      "Sketchup::Face.new([[0, 0, 0], [1, 0, 0], [1, 1, 0]], [0, 0, 1]), "
      "Sketchup::Face.new([[0, 0, 0], [1, 0, 0], [1, 1, 0]], [0, 0, 1]).tap { |f| def f.mesh(_) = raise(IOError, 'lost face') }");
  std::string error;
  EXPECT_TRUE(Raises([&] { LightPortalFromRuby(portal); }, &error));
  EXPECT_EQ("IOError", error);
  // A portal without a width needs its component.
  EXPECT_TRUE(Raises([] { LightPortalFromRuby(Light("colour: Make.white, dimmer: 1", "entity: nil")); }, &error));
  EXPECT_EQ("NoMethodError", error);
}

}  // namespace
